import {
  Button,
  Dialog,
  DialogActions,
  DialogBody,
  DialogContent,
  DialogSurface,
  DialogTitle,
  Field,
  Input,
  makeStyles,
  Spinner,
} from "@fluentui/react-components";
import { Add24Regular, Dismiss24Regular } from "@fluentui/react-icons";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { UserSkinRecord } from "../../shell/skin-store";
import { loadImage, localImageUrl, pickImage } from "./images";
import { CLICK_POINT_BOX, DEFAULT_CLICK_POINT, pointOnImage, shownImageSide } from "./skin-page-logic";

const useStyles = makeStyles({
  tiles: { display: "flex", gap: "12px" },
  tileBox: {
    display: "flex",
    flexDirection: "column",
    gap: "4px",
    alignItems: "center",
    width: "110px",
  },
  tile: {
    width: "110px",
    height: "110px",
    border: "1px dashed #C8B8AA",
    borderRadius: "8px",
    background: "#FAF7F4",
    display: "flex",
    alignItems: "center",
    justifyContent: "center",
    padding: 0,
    cursor: "pointer",
    overflow: "hidden",
    ":disabled": { cursor: "not-allowed", opacity: 0.5 },
  },
  tileImage: { maxWidth: "100%", maxHeight: "100%" },
  focus: { fontSize: "12px" },
  hint: { fontSize: "12px", color: "#77706B" },
  required: { color: "#D13438" },
  box: {
    position: "relative",
    width: `${CLICK_POINT_BOX}px`,
    height: `${CLICK_POINT_BOX}px`,
    background: "repeating-conic-gradient(#EEE 0 25%, #FFF 0 50%) 0 0 / 16px 16px",
    touchAction: "none",
    userSelect: "none",
  },
  boxImage: {
    position: "absolute",
    left: 0,
    top: 0,
    maxWidth: "100%",
    maxHeight: "100%",
    pointerEvents: "none",
  },
  crosshair: {
    position: "absolute",
    width: "32px",
    height: "32px",
    marginLeft: "-16px",
    marginTop: "-16px",
    cursor: "move",
  },
});

export type ImageSlot = { path: string; url: string } | null;
export type EditorState = {
  open: boolean;
  id: string | null;
  record: UserSkinRecord | null;
};
export type ClickPoint = {
  open: boolean;
  x: number;
  y: number;
  url: string | null;
};

type Props = {
  editor: EditorState;
  point: ClickPoint;
  setPoint: (p: ClickPoint) => void;
  onClose: () => void;
  onSave: (draft: { name: string; size: number; normal: string; left: string; right: string }) => Promise<void>;
  onDelete: () => void;
  toastError: (text: string) => void;
  /** Dialogs the editor opens over itself (the delete question), kept inside its surface. */
  children?: ReactNode;
};

/**
 * Crosshair dialog: the point is the crosshair centre as a fraction of the image as shown (320 px,
 * or less for a smaller image, which is never scaled up); any close but Confirm resets it.
 */
function ClickPointDialog({ point, setPoint }: { point: ClickPoint; setPoint: (p: ClickPoint) => void }) {
  const { t } = useTranslation();
  const styles = useStyles();
  const [draft, setDraft] = useState({ x: point.x, y: point.y });
  const [shown, setShown] = useState(CLICK_POINT_BOX);
  const dragging = useRef(false);
  const boxRef = useRef<HTMLDivElement>(null);
  useEffect(() => setDraft({ x: point.x, y: point.y }), [point.open, point.x, point.y]);
  useEffect(() => setShown(CLICK_POINT_BOX), [point.url]);

  const move = (e: React.PointerEvent) => {
    if (!dragging.current || !boxRef.current) return;
    const r = boxRef.current.getBoundingClientRect();
    setDraft(pointOnImage(e.clientX - r.left, e.clientY - r.top, shown));
  };

  return (
    <Dialog
      open={point.open}
      onOpenChange={(_, d) => {
        if (!d.open) setPoint({ ...point, open: false, ...DEFAULT_CLICK_POINT });
      }}
    >
      <DialogSurface style={{ maxWidth: "400px" }}>
        <DialogBody>
          <DialogTitle
            action={
              <Button
                appearance="subtle"
                aria-label={t("common.close", "Close")}
                icon={<Dismiss24Regular />}
                onClick={() => setPoint({ ...point, open: false, ...DEFAULT_CLICK_POINT })}
              />
            }
          >
            {t("settings.mouseskin.setClickPoint")}
          </DialogTitle>
          <DialogContent>
            <div ref={boxRef} className={styles.box} data-testid="click-point-box" onPointerMove={move} onPointerUp={() => (dragging.current = false)}>
              {point.url && (
                <img
                  src={point.url}
                  alt=""
                  className={styles.boxImage}
                  onLoad={(e) => setShown(shownImageSide(e.currentTarget.naturalWidth))}
                />
              )}
              <svg
                className={styles.crosshair}
                data-testid="click-point-crosshair"
                style={{
                  left: `${draft.x * shown}px`,
                  top: `${draft.y * shown}px`,
                }}
                viewBox="0 0 32 32"
                onPointerDown={(e) => {
                  if (e.button !== 0) return;
                  dragging.current = true;
                  boxRef.current?.setPointerCapture(e.pointerId);
                }}
              >
                <circle cx="16" cy="16" r="10" fill="none" stroke="#D13438" strokeWidth="2" />
                <path d="M16 0v32M0 16h32" stroke="#D13438" strokeWidth="2" />
              </svg>
            </div>
            <p>{t("settings.mouseskin.dragCrosshair")}</p>
          </DialogContent>
          <DialogActions>
            <Button appearance="primary" onClick={() => setPoint({ ...point, open: false, ...draft })}>
              {t("common.confirm")}
            </Button>
          </DialogActions>
        </DialogBody>
      </DialogSurface>
    </Dialog>
  );
}

export function UserSkinEditor({ editor, point, setPoint, onClose, onSave, onDelete, toastError, children }: Props) {
  const { t } = useTranslation();
  const styles = useStyles();
  const [name, setName] = useState("");
  const [size, setSize] = useState(0);
  const [images, setImages] = useState<Record<"normal" | "left" | "right", ImageSlot>>({ normal: null, left: null, right: null });
  const [loading, setLoading] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (!editor.open) return;
    const r = editor.record;
    setName(r?.name ?? "");
    setSize(r?.size ?? 0);
    setImages({ normal: null, left: null, right: null });
    if (!r) return;
    let alive = true;
    void (async () => {
      const slot = async (p: string): Promise<ImageSlot> => (p ? { path: p, url: await localImageUrl(p) } : null);
      try {
        const next = {
          normal: await slot(r.normal),
          left: await slot(r.left),
          right: await slot(r.right),
        };
        if (alive) setImages(next);
      } catch (e) {
        console.error("Could not read the skin's images", e);
      }
    })();
    return () => {
      alive = false;
    };
  }, [editor.open, editor.record]);

  const choose = async (which: "normal" | "left" | "right") => {
    const path = await pickImage(t("settings.mouseskin.selectSkinImage"), t("settings.mouseskin.imageFiles"));
    if (!path) return;
    setLoading(which);
    try {
      const url = await localImageUrl(path);
      const img = await loadImage(url);
      if (img.naturalWidth !== img.naturalHeight) {
        setImages((s) => ({ ...s, [which]: null }));
        toastError(t("settings.mouseskin.addFailedRatio"));
        return;
      }
      setImages((s) => ({ ...s, [which]: { path, url } }));
      // The last image loaded decides the skin's size.
      setSize(img.naturalWidth);
      if (which === "normal") setPoint({ ...point, url });
    } catch (e) {
      console.error("Could not read the picked image", e);
      setImages((s) => ({ ...s, [which]: null }));
    } finally {
      setLoading(null);
    }
  };

  const tile = (which: "normal" | "left" | "right", label: string) => {
    const image = images[which];
    return (
      <div className={styles.tileBox}>
        <button
          type="button"
          className={styles.tile}
          data-testid={`skin-image-${which}`}
          aria-label={label}
          disabled={which !== "normal" && !images.normal}
          onClick={() => void choose(which)}
        >
          {loading === which ? <Spinner size="small" /> : image ? <img className={styles.tileImage} src={image.url} alt="" /> : <Add24Regular />}
        </button>
        <span>
          {label}
          {which === "normal" && <span className={styles.required}> *</span>}
        </span>
        {which === "normal" && image && (
          <Button size="small" className={styles.focus} onClick={() => setPoint({ ...point, open: true, url: image.url })}>
            {t("settings.mouseskin.setFocus")}
          </Button>
        )}
      </div>
    );
  };

  const ready = name.trim() !== "" && images.normal !== null && !saving;
  const save = async () => {
    if (!ready || !images.normal) return;
    setSaving(true);
    try {
      await onSave({
        name,
        size,
        normal: images.normal.path,
        left: images.left?.path ?? "",
        right: images.right?.path ?? "",
      });
    } finally {
      setSaving(false);
    }
  };

  return (
    <>
      <Dialog open={editor.open} onOpenChange={(_, d) => !d.open && onClose()}>
        <DialogSurface style={{ maxWidth: "440px" }} data-testid="user-skin-editor">
          <DialogBody>
            <DialogTitle action={<Button appearance="subtle" aria-label={t("common.close", "Close")} icon={<Dismiss24Regular />} onClick={onClose} />}>
              {t("settings.mouseskin.upload.title")}
            </DialogTitle>
            <DialogContent style={{ display: "flex", flexDirection: "column", gap: "12px" }}>
              <Field label={t("settings.mouseskin.skinName")} required>
                <Input value={name} placeholder={t("settings.mouseskin.enterSkinName")} onChange={(_, d) => setName(d.value)} />
              </Field>
              <Field label={t("settings.mouseskin.skinImages")}>
                <div className={styles.tiles}>
                  {tile("normal", t("settings.mouseskin.defaultState"))}
                  {tile("left", t("settings.mouseskin.leftClick"))}
                  {tile("right", t("settings.mouseskin.rightClick"))}
                </div>
              </Field>
              <span className={styles.hint}>{t("settings.mouseskin.imageRequirements")}</span>
            </DialogContent>
            <DialogActions>
              {editor.id ? <Button onClick={onDelete}>{t("common.delete")}</Button> : <Button onClick={onClose}>{t("common.cancel")}</Button>}
              <Button appearance="primary" disabled={!ready} onClick={() => void save()}>
                {editor.id ? t("common.save") : t("common.confirm")}
              </Button>
            </DialogActions>
          </DialogBody>
          {/* Inside the editor's surface, so the editor sees it as its own nested dialog. */}
          <ClickPointDialog point={point} setPoint={setPoint} />
          {children}
        </DialogSurface>
      </Dialog>
    </>
  );
}
