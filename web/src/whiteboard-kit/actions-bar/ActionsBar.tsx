import { useTranslation } from "react-i18next";
import { useEditor, useValue } from "tldraw";
import { placeActionsBar } from "../geometry/placement";
import { actionTarget, cloneShape, flipOutcome, flipShape, rotateShape, stepSize, steppedSize } from "./shape-actions";
import { ActionIcon, type ActionIconName } from "./icons";

type Props = { topInset?: number };

const barStyle = {
  position: "absolute",
  background: "#FFFFFF",
  border: "1px solid #D8D3CE",
  borderRadius: 10,
  boxShadow: "0 6px 20px rgba(40, 32, 24, 0.14)",
  display: "flex",
  alignItems: "center",
  justifyContent: "space-evenly",
  boxSizing: "border-box",
  padding: "0 8px",
  pointerEvents: "all",
  zIndex: 400,
} as const;

const groupStyle = { display: "flex", gap: 2, padding: "0 4px" } as const;
const divider = <span style={{ width: 1, alignSelf: "stretch", margin: "16px 0", background: "#E8E3DE" }} />;

/**
 * The bar of actions for one selected geo or solid, under it (or above when there is no room),
 * while the select tool is idle.
 */
export function ActionsBar({ topInset = 8 }: Props) {
  const editor = useEditor();
  const { t } = useTranslation();
  const state = useValue(
    "shape actions",
    () => {
      if (editor.getInstanceState().isReadonly || !editor.isIn("select.idle") || editor.getIsMenuOpen()) return null;
      const shape = actionTarget(editor);
      if (!shape) return null;
      const page = editor.getSelectionPageBounds();
      if (!page) return null;
      // Viewport coordinates are the editor container's own.
      const a = editor.pageToViewport({ x: page.minX, y: page.minY });
      const b = editor.pageToViewport({ x: page.maxX, y: page.maxY });
      const container = editor.getViewportScreenBounds();
      const rect = { x: a.x, y: a.y, w: b.x - a.x, h: b.y - a.y };
      return {
        shape,
        place: placeActionsBar(rect, { w: container.w, h: container.h }, topInset),
        horizontal: flipOutcome(shape, "horizontal"),
        vertical: flipOutcome(shape, "vertical"),
      };
    },
    [editor, topInset],
  );
  if (!state) return null;
  const { shape, place } = state;
  const flipTip = (axis: "horizontal" | "vertical", base: string) => {
    const outcome = state[axis];
    if (outcome === "unsupported") return t("toolbar.shapeActions.flipUnsupported");
    if (outcome === "unchanged") return t("toolbar.shapeActions.flipNoChange");
    return t(base);
  };
  const button = (name: ActionIconName, title: string, onClick: () => void, disabled = false) => (
    <button
      type="button"
      data-testid={`shape-action-${name}`}
      title={title}
      aria-label={title}
      disabled={disabled}
      onPointerDown={(e) => e.stopPropagation()}
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
      className="tb-shape-action"
    >
      <ActionIcon name={name} />
    </button>
  );
  return (
    <div data-testid="shape-actions" role="toolbar" style={{ ...barStyle, left: place.x, top: place.y, width: place.w, height: place.h }} onPointerDown={(e) => e.stopPropagation()}>
      <div style={groupStyle}>{button("clone", t("toolbar.shapeActions.clone"), () => cloneShape(editor, shape.id))}</div>
      {divider}
      <div style={groupStyle}>
        {button("rotate45", t("toolbar.shapeActions.rotate45"), () => rotateShape(editor, shape.id, 45))}
        {button("rotate90", t("toolbar.shapeActions.rotate90"), () => rotateShape(editor, shape.id, 90))}
      </div>
      {divider}
      <div style={groupStyle}>
        {button("flipHorizontal", flipTip("horizontal", "toolbar.shapeActions.flipHorizontal"), () => flipShape(editor, shape.id, "horizontal"), state.horizontal === "unsupported")}
        {button("flipVertical", flipTip("vertical", "toolbar.shapeActions.flipVertical"), () => flipShape(editor, shape.id, "vertical"), state.vertical === "unsupported")}
      </div>
      {divider}
      <div style={groupStyle}>
        {button("thinner", t("toolbar.shapeActions.thinner"), () => stepSize(editor, shape.id, -1), steppedSize(shape.props.size, -1) === null)}
        {button("thicker", t("toolbar.shapeActions.thicker"), () => stepSize(editor, shape.id, 1), steppedSize(shape.props.size, 1) === null)}
      </div>
    </div>
  );
}
