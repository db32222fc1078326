import { forwardRef, useImperativeHandle, useRef, useState, type PointerEvent, type KeyboardEvent } from "react";
import { recognizeStroke } from "../../whiteboard-kit/recognition/recognize";
import { shapeOutline, type Point } from "./tutorial-logic";

const WIDTH = 500;
const HEIGHT = 280;
const PLACEHOLDER = "#a3a6ae";
const INK = "#1677ff";

export type TrialDrawingAreaHandle = { start: () => void; clear: () => void };

const polyline = (points: readonly Point[]) => points.map((p) => `${p.x},${p.y}`).join(" ");

/** The step's own drawing surface: strokes are recognised as they end; nothing goes native. */
export const TrialDrawingArea = forwardRef<TrialDrawingAreaHandle, { onActiveChange?: (active: boolean) => void }>(function TrialDrawingArea({ onActiveChange }, ref) {
  const svg = useRef<SVGSVGElement>(null);
  const [active, setActiveState] = useState(false);
  const [strokes, setStrokes] = useState<Point[][]>([]);
  const [drawing, setDrawing] = useState<Point[] | null>(null);
  const current = useRef<Point[] | null>(null);

  const setActive = (next: boolean) => {
    setActiveState(next);
    onActiveChange?.(next);
  };
  const dropStroke = () => {
    current.current = null;
    setDrawing(null);
  };
  useImperativeHandle(ref, () => ({
    start: () => {
      setActive(true);
      svg.current?.focus();
    },
    clear: () => {
      dropStroke();
      setStrokes([]);
    },
  }));

  const toUnits = (e: PointerEvent): Point => {
    const box = svg.current!.getBoundingClientRect();
    return { x: ((e.clientX - box.left) * WIDTH) / (box.width || WIDTH), y: ((e.clientY - box.top) * HEIGHT) / (box.height || HEIGHT) };
  };
  const onPointerDown = (e: PointerEvent<SVGSVGElement>) => {
    if (!active) return;
    if (e.button === 2) return;
    if (e.button !== 0) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    current.current = [toUnits(e)];
    setDrawing(current.current);
  };
  const onPointerMove = (e: PointerEvent<SVGSVGElement>) => {
    if (!current.current) return;
    current.current = [...current.current, toUnits(e)];
    setDrawing(current.current);
  };
  const onPointerUp = (e: PointerEvent<SVGSVGElement>) => {
    if (!current.current || e.button !== 0) return;
    const points = [...current.current, toUnits(e)];
    dropStroke();
    const shape = recognizeStroke(points);
    const kept = shape ? shapeOutline(shape) : points;
    setStrokes((s) => [...s, kept]);
  };
  const stop = () => {
    dropStroke();
    setActive(false);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "Escape" && active) {
      // The surface's own exit: the dialog's Escape must not act as well.
      e.stopPropagation();
      e.preventDefault();
      stop();
    }
  };

  const empty = strokes.length === 0 && !drawing;
  return (
    <svg
      ref={svg}
      data-testid="trial-drawing-area"
      data-active={active ? "true" : "false"}
      data-strokes={strokes.length}
      viewBox={`0 0 ${WIDTH} ${HEIGHT}`}
      tabIndex={0}
      role="img"
      aria-label="试画区"
      style={{ width: "100%", aspectRatio: `${WIDTH} / ${HEIGHT}`, background: "#ffffff", border: "1px solid #e5e6eb", borderRadius: 10, cursor: active ? "crosshair" : "default", touchAction: "none", display: "block" }}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onContextMenu={(e) => {
        e.preventDefault();
        if (active) stop();
      }}
      onKeyDown={onKeyDown}
    >
      {empty && (
        <g data-testid="trial-placeholder" fill="none" stroke={PLACEHOLDER} strokeWidth={2.5}>
          <circle cx={180} cy={122} r={17} />
          <polygon points="233,139 250,105 267,139" />
          <rect x={303} y={105} width={34} height={34} />
          <text x={250} y={170} fontSize={17} textAnchor="middle" fill={PLACEHOLDER} stroke="none">
            {active ? "在这里画一个几何图形" : "点击“启动画笔”开始体验"}
          </text>
        </g>
      )}
      <g fill="none" stroke={INK} strokeWidth={3} strokeLinecap="round" strokeLinejoin="round">
        {strokes.map((s, i) => (
          <polyline key={i} data-testid="trial-stroke" data-points={s.length} points={polyline(s)} />
        ))}
        {drawing && <polyline points={polyline(drawing)} />}
      </g>
    </svg>
  );
});
