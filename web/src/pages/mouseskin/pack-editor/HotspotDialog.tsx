import {
  Button,
  Dialog,
  DialogActions,
  DialogBody,
  DialogContent,
  DialogSurface,
  DialogTitle,
  makeStyles,
} from "@fluentui/react-components";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { clamp01, nudge, pixelOf, pointInBox, previewSide, type Point } from "./pack-editor-logic";

const MARKER = 22;

const useStyles = makeStyles({
  // Room around the image, so the marker stays whole at its edges.
  frame: {
    width: "100%",
    boxSizing: "border-box",
    padding: `${MARKER / 2}px`,
    display: "flex",
    flexDirection: "column",
    alignItems: "center",
    gap: "8px",
  },
  square: {
    position: "relative",
    display: "flex",
    alignItems: "center",
    justifyContent: "center",
    padding: 0,
    border: "1px solid #E6DDD5",
    borderRadius: "8px",
    background: "repeating-conic-gradient(#EEE 0 25%, #FFF 0 50%) 0 0 / 16px 16px",
    cursor: "crosshair",
    touchAction: "none",
    userSelect: "none",
    ":focus-visible": { outline: "2px solid #E3AF86" },
  },
  imageBox: { position: "relative" },
  image: {
    width: "100%",
    height: "100%",
    display: "block",
    imageRendering: "pixelated",
    pointerEvents: "none",
  },
  marker: {
    position: "absolute",
    width: `${MARKER}px`,
    height: `${MARKER}px`,
    marginLeft: `-${MARKER / 2}px`,
    marginTop: `-${MARKER / 2}px`,
    borderRadius: "50%",
    border: "2px solid #FFFFFF",
    boxShadow: "0 0 0 2px #D13438",
    background: "rgba(209, 52, 56, 0.25)",
    boxSizing: "border-box",
    pointerEvents: "none",
  },
  hint: { fontSize: "12px", color: "#77706B", margin: 0, textAlign: "center" },
  coords: {
    fontVariantNumeric: "tabular-nums",
    fontSize: "12px",
    color: "#444",
  },
});

type Props = {
  /** The role's label, for the title. */
  label: string;
  preview: string;
  /** The candidate's own hot spot for the role. */
  defaultPoint: Point;
  /** The role's custom point, if one is set. */
  custom: Point | undefined;
  onCancel: () => void;
  /** The point to keep, or undefined to drop the custom point. */
  onConfirm: (point: Point | undefined) => void;
};

/** Picks a role's hot spot on the cursor's preview, by pointer or by one image pixel per arrow key. */
export function HotspotDialog({ label, preview, defaultPoint, custom, onCancel, onConfirm }: Props) {
  const { t } = useTranslation();
  const styles = useStyles();
  const [point, setPoint] = useState<Point | undefined>(custom);
  const [natural, setNatural] = useState<{
    width: number;
    height: number;
  } | null>(null);
  const [side, setSide] = useState(320);
  const frame = useRef<HTMLDivElement>(null);
  const imageBox = useRef<HTMLDivElement>(null);
  const captured = useRef(false);

  useEffect(() => {
    const measure = () => setSide(previewSide((frame.current?.clientWidth ?? 0) - MARKER || 320, window.innerHeight));
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, []);

  const shown = point ?? {
    x: clamp01(defaultPoint.x),
    y: clamp01(defaultPoint.y),
  };
  // The image keeps its proportions inside the square; the point is relative to the image's own box.
  const aspect = natural ? natural.width / natural.height : 1;
  const box = {
    width: side * Math.min(1, aspect),
    height: side * Math.min(1, 1 / aspect),
  };

  const follow = (e: React.PointerEvent) => {
    const r = imageBox.current?.getBoundingClientRect();
    if (r && r.width > 0 && r.height > 0) setPoint(pointInBox(e.clientX, e.clientY, r));
  };

  return (
    <Dialog open onOpenChange={(_, d) => !d.open && onCancel()}>
      <DialogSurface style={{ maxWidth: "440px" }} data-testid="hotspot-dialog">
        <DialogBody>
          <DialogTitle>{t("settings.mouseskin.nativePack.hotspotTitle", { role: label })}</DialogTitle>
          <DialogContent>
            <div ref={frame} className={styles.frame}>
              <button
                type="button"
                className={styles.square}
                style={{ width: `${side}px`, height: `${side}px` }}
                data-testid="hotspot-preview"
                aria-label={t("settings.mouseskin.nativePack.hotspotHint")}
                onPointerDown={(e) => {
                  if (e.button !== 0) return;
                  captured.current = true;
                  e.currentTarget.setPointerCapture(e.pointerId);
                  follow(e);
                }}
                onPointerMove={(e) => captured.current && follow(e)}
                onPointerUp={(e) => {
                  if (!captured.current) return;
                  follow(e);
                  captured.current = false;
                }}
                onPointerCancel={() => (captured.current = false)}
                onKeyDown={(e) => {
                  if (!natural) return;
                  const moved = nudge(shown, e.key, natural);
                  if (!moved) return;
                  e.preventDefault();
                  setPoint(moved);
                }}
              >
                <div ref={imageBox} className={styles.imageBox} style={{ width: `${box.width}px`, height: `${box.height}px` }}>
                  <img
                    src={preview}
                    alt=""
                    className={styles.image}
                    data-testid="hotspot-image"
                    onLoad={(e) =>
                      setNatural({
                        width: e.currentTarget.naturalWidth,
                        height: e.currentTarget.naturalHeight,
                      })
                    }
                  />
                  <span
                    className={styles.marker}
                    data-testid="hotspot-marker"
                    style={{
                      left: `${shown.x * 100}%`,
                      top: `${shown.y * 100}%`,
                    }}
                  />
                </div>
              </button>
              {natural && (
                <span className={styles.coords} data-testid="hotspot-coordinates">
                  ({pixelOf(shown, natural).x}, {pixelOf(shown, natural).y})
                </span>
              )}
              <p className={styles.hint}>{t("settings.mouseskin.nativePack.hotspotHint")}</p>
            </div>
          </DialogContent>
          <DialogActions>
            <Button disabled={point === undefined} onClick={() => setPoint(undefined)}>
              {t("settings.mouseskin.nativePack.resetHotspot")}
            </Button>
            <Button onClick={onCancel}>{t("common.cancel")}</Button>
            <Button appearance="primary" onClick={() => onConfirm(point)}>
              {t("common.confirm")}
            </Button>
          </DialogActions>
        </DialogBody>
      </DialogSurface>
    </Dialog>
  );
}
