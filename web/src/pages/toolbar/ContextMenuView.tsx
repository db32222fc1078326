import { useCallback, useEffect, useRef, useState } from "react";
import type { ContextMenuItem, ContextMenuPayload } from "../../shell/command-types";
import { emitTo, invoke, listen } from "../../shell/ipc";
import { escapeEndsShow } from "../../powerpoint/toolbar";

// The ball's context menu, in its own small window. The items come from the toolbar page through
// the native side; a choice goes back as a command. The panel is as wide as its longest label, and
// the native side sizes the window to it: a page cannot resize its own window.

const ICONS: Record<string, string> = {
  settings: "M8 5.5a2.5 2.5 0 1 0 0 5 2.5 2.5 0 0 0 0-5zM6.7 1h2.6l.4 1.9 1.3.7 1.8-.7 1.3 2.2-1.4 1.3v1.2l1.4 1.3-1.3 2.2-1.8-.7-1.3.7-.4 1.9H6.7l-.4-1.9-1.3-.7-1.8.7-1.3-2.2 1.4-1.3V6.4L1.9 5.1l1.3-2.2 1.8.7 1.3-.7z",
  expand: "M2 6l6-4 6 4M2 10l6 4 6-4",
  collapse: "M2 2l6 4 6-4M2 14l6-4 6 4",
  hide: "M1 8s2.5-5 7-5 7 5 7 5-2.5 5-7 5-7-5-7-5zM2 14L14 2",
};

function closeMenu() {
  emitTo("toolbar", "floating-ball-context-menu-closed").catch(() => {});
  invoke("hide_context_menu").catch((e) => console.error("Could not hide the floating ball menu", e));
}

/** The window's padding around the panel, on each side. */
const WINDOW_PADDING = 5;

export function ContextMenuView() {
  const [items, setItems] = useState<ContextMenuItem[]>([]);
  const panel = useRef<HTMLDivElement>(null);

  const load = useCallback(() => {
    invoke("get_context_menu_payload").then(
      (payload) => payload && setItems(payload.items ?? []),
      (e) => console.error("Could not read the floating ball menu", e),
    );
  }, []);

  useEffect(() => {
    document.body.style.background = "transparent";
    load();
    const onFocus = () => load();
    const onBlur = () => closeMenu();
    const onContextMenu = (e: MouseEvent) => {
      e.preventDefault();
      closeMenu();
    };
    const onKey = (e: KeyboardEvent) => void escapeEndsShow(e);
    window.addEventListener("focus", onFocus);
    window.addEventListener("blur", onBlur);
    window.addEventListener("contextmenu", onContextMenu);
    window.addEventListener("keydown", onKey);
    // This window has no event plug-in: a refused subscription only means the focus read serves.
    const stop = listen<ContextMenuPayload>("floating-ball-context-menu-open", ({ payload }) => payload && setItems(payload.items ?? []));
    return () => {
      window.removeEventListener("focus", onFocus);
      window.removeEventListener("blur", onBlur);
      window.removeEventListener("contextmenu", onContextMenu);
      window.removeEventListener("keydown", onKey);
      stop();
    };
  }, [load]);

  useEffect(() => {
    const el = panel.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      const width = Math.ceil(el.getBoundingClientRect().width) + 2 * WINDOW_PADDING;
      invoke("refresh_context_menu", { width }).catch((e) => console.error("Could not size the floating ball menu", e));
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const choose = (item: ContextMenuItem) => {
    if (item.enabled === false) return;
    emitTo("toolbar", "floating-ball-context-menu-closed").catch(() => {});
    invoke("select_context_menu_item", { id: item.id }).catch((e) => console.error("Could not run the floating ball menu item", e));
  };

  return (
    <div style={{ position: "fixed", inset: 0, padding: WINDOW_PADDING, boxSizing: "border-box" }}>
      <div
        ref={panel}
        role="menu"
        data-testid="context-menu"
        style={{
          display: "flex",
          flexDirection: "column",
          gap: 2,
          // Its own labels size it, never the window: the window follows the panel.
          width: "max-content",
          minWidth: 170,
          boxSizing: "border-box",
          padding: 5,
          background: "rgba(255, 255, 255, 0.98)",
          border: "1px solid rgba(18, 26, 38, 0.10)",
          borderRadius: 10,
        }}
      >
        {items
          .filter((item) => item.kind !== "separator")
          .map((item) => (
            <MenuItem key={item.id} item={item} onChoose={choose} />
          ))}
      </div>
    </div>
  );
}

function MenuItem({ item, onChoose }: { item: ContextMenuItem; onChoose: (item: ContextMenuItem) => void }) {
  const [hot, setHot] = useState(false);
  const disabled = item.enabled === false;
  const icon = item.icon ? ICONS[item.icon] : undefined;
  return (
    <div
      role="menuitem"
      aria-disabled={disabled}
      data-id={item.id}
      onPointerEnter={() => setHot(true)}
      onPointerLeave={() => setHot(false)}
      onClick={() => onChoose(item)}
      style={{
        display: "flex",
        alignItems: "center",
        gap: 10,
        height: 30,
        padding: "0 12px",
        borderRadius: 7,
        fontFamily: '"Microsoft YaHei", "Segoe UI", sans-serif',
        fontSize: 13,
        color: disabled ? "#8A8F98" : hot ? "#9A7356" : "#242A31",
        background: hot && !disabled ? "#E3AF861A" : "transparent",
        cursor: disabled ? "default" : "pointer",
      }}
    >
      {icon ? (
        <svg width={16} height={16} viewBox="0 0 16 16" aria-hidden style={{ flex: "none" }}>
          <path d={icon} fill="none" stroke="currentColor" strokeWidth={1.3} strokeLinecap="round" strokeLinejoin="round" />
        </svg>
      ) : null}
      <span style={{ flex: "1 1 auto", whiteSpace: "nowrap" }}>{item.label}</span>
    </div>
  );
}
