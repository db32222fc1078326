import { motion } from "framer-motion";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { BookmarkIcon } from "../bookmarks/icons";
import type { Bookmark } from "../bookmarks/records";
import { ORBIT_LAYER, orbitPage, orbitPlace } from "./orbit";

// The bookmarks on a circle around the ball, one page of at most eight at a time.

const EASE = [0.22, 1, 0.36, 1] as const;
const ITEM_WIDTH = 84;
const CIRCLE = 54;

type Props = {
  bookmarks: readonly Bookmark[];
  page: number;
  nameVisible: boolean;
  freshIcons: Readonly<Record<string, string>>;
  onOpen: (bookmark: Bookmark) => void;
  /** Without bookmarks: the way to add one. */
  onAdd: () => void;
  onWheel: (e: React.WheelEvent) => void;
};

export function Orbit({ bookmarks, page, nameVisible, freshIcons, onOpen, onAdd, onWheel }: Props) {
  const shown = orbitPage(bookmarks, page);
  if (shown.length === 0) return <EmptyOrbit onAdd={onAdd} />;
  return (
    <motion.div
      data-testid="toolbar-orbit"
      data-page={page}
      onWheel={onWheel}
      initial={{ x: -86, scale: 0.9, rotate: -4, opacity: 0 }}
      animate={{ x: 0, scale: 1, rotate: 0, opacity: 1 }}
      transition={{ duration: 0.22, ease: EASE }}
      style={{
        position: "absolute",
        left: `calc(50% - ${ORBIT_LAYER / 2}px)`,
        top: `calc(50% - ${ORBIT_LAYER / 2}px)`,
        width: ORBIT_LAYER,
        height: ORBIT_LAYER,
        pointerEvents: "none",
      }}
    >
      {shown.map((b, i) => (
        <OrbitItem
          key={`${page}:${b.id}`}
          bookmark={b}
          index={i}
          count={shown.length}
          nameVisible={nameVisible}
          freshIcon={freshIcons[b.id]}
          onOpen={onOpen}
        />
      ))}
    </motion.div>
  );
}

function OrbitItem({ bookmark, index, count, nameVisible, freshIcon, onOpen }: { bookmark: Bookmark; index: number; count: number; nameVisible: boolean; freshIcon?: string; onOpen: (b: Bookmark) => void }) {
  const [hover, setHover] = useState(false);
  const place = orbitPlace(index, count);
  const delay = (40 + 24 * index) / 1000;
  return (
    <motion.div
      data-testid="orbit-bookmark"
      data-bookmark-id={bookmark.id}
      initial={{ x: -86, scale: 0.68, opacity: 0 }}
      animate={{ x: 0, scale: 1, opacity: 1 }}
      transition={{ duration: 0.24, delay, ease: EASE }}
      style={{
        position: "absolute",
        // The circle's centre sits on the orbit; the title hangs below it.
        left: ORBIT_LAYER / 2 + place.x - ITEM_WIDTH / 2,
        top: ORBIT_LAYER / 2 + place.y - CIRCLE / 2,
        width: ITEM_WIDTH,
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        pointerEvents: "none",
      }}
    >
      <button
        type="button"
        title={bookmark.title}
        aria-label={bookmark.title}
        onClick={(e) => {
          e.stopPropagation();
          onOpen(bookmark);
        }}
        onPointerEnter={() => setHover(true)}
        onPointerLeave={() => setHover(false)}
        style={{
          width: CIRCLE,
          height: CIRCLE,
          padding: 0,
          borderRadius: "50%",
          background: "rgba(255, 255, 255, 0.92)",
          border: "1px solid rgba(222, 213, 201, 0.95)",
          boxShadow: "0 14px 34px rgba(35, 26, 17, 0.16)",
          display: "flex",
          alignItems: "center",
          justifyContent: "center",
          overflow: "hidden",
          cursor: "pointer",
          pointerEvents: "auto",
          transform: hover ? "translateY(-2px) scale(1.03)" : "none",
          transition: "transform 0.15s",
        }}
      >
        <BookmarkIcon bookmark={bookmark} size={32} freshIcon={freshIcon} />
      </button>
      {nameVisible ? (
        <motion.span
          data-testid="orbit-bookmark-title"
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          transition={{ duration: 0.18, delay: delay + 0.06 }}
          style={{
            marginTop: 4,
            maxWidth: ITEM_WIDTH,
            fontSize: 12,
            fontWeight: 700,
            color: "#fff",
            textShadow: "0 1px 3px rgba(0, 0, 0, 0.75)",
            textAlign: "center",
            overflowWrap: "anywhere",
            wordBreak: "break-all",
            lineHeight: "16px",
          }}
        >
          {bookmark.title}
        </motion.span>
      ) : null}
    </motion.div>
  );
}

/**
 * A ball without bookmarks says so above itself, with the way to the settings that add them.
 * Above the ball and inside the orbit's circle, where the native side takes the pointer.
 */
function EmptyOrbit({ onAdd }: { onAdd: () => void }) {
  const { t } = useTranslation();
  return (
    <motion.div
      data-testid="toolbar-orbit-empty"
      role="status"
      initial={{ x: "-50%", y: 8, opacity: 0 }}
      animate={{ x: "-50%", y: 0, opacity: 1 }}
      transition={{ duration: 0.22, ease: EASE }}
      style={{
        position: "absolute",
        left: "50%",
        bottom: "calc(50% + 48px)",
        width: 220,
        boxSizing: "border-box",
        padding: "10px 12px",
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        gap: 8,
        background: "rgba(255, 255, 255, 0.96)",
        border: "1px solid rgba(222, 213, 201, 0.95)",
        borderRadius: 10,
        boxShadow: "0 14px 34px rgba(35, 26, 17, 0.16)",
        fontFamily: '"Microsoft YaHei UI", "Segoe UI", sans-serif',
        fontSize: 13,
        color: "#242424",
        textAlign: "center",
        pointerEvents: "auto",
      }}
    >
      <span>{t("settings.floatingBall.bookmark.empty")}</span>
      <button
        type="button"
        onClick={(e) => {
          e.stopPropagation();
          onAdd();
        }}
        style={{ font: "inherit", fontWeight: 600, border: "1px solid #E7BE9E", borderRadius: 8, background: "#E3AF86", color: "#503A2A", padding: "4px 12px", cursor: "pointer" }}
      >
        {t("settings.floatingBall.bookmark.addButton")}
      </button>
    </motion.div>
  );
}
