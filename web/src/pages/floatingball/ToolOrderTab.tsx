import { closestCenter, DndContext, PointerSensor, useSensor, useSensors, type DragEndEvent, type DragOverEvent } from "@dnd-kit/core";
import { rectSortingStrategy, SortableContext, useSortable } from "@dnd-kit/sortable";
import { Button, makeStyles, Switch } from "@fluentui/react-components";
import { useAtom } from "jotai";
import { useEffect, useReducer, useRef } from "react";
import { useTranslation } from "react-i18next";
import { configStore } from "../../shell/store";
import { toolbarCollapseOnExitBrushAtom } from "../../state/atoms";
import { ToolIcon } from "../bookmarks/icons";
import { useSettingsToast } from "../settings/toaster";
import { GROUPS, initialState, orderReducer, readStoredOrders, removedOf, saveOrders, type Group, type OrderAction } from "./tool-order";

const P = "settings.floatingBall.brushTool.";

const useStyles = makeStyles({
  page: { display: "flex", flexDirection: "column", gap: "24px" },
  heading: { margin: 0, fontSize: "20px", fontWeight: 700 },
  sub: { margin: 0, color: "#B0B0B0", fontSize: "14px" },
  group: { background: "#FBF7F3", borderRadius: "12px", padding: "16px", display: "flex", flexDirection: "column", gap: "12px" },
  header: { display: "flex", alignItems: "center", gap: "12px" },
  groupTitle: { margin: 0, fontSize: "16px", fontWeight: 700 },
  hint: { color: "#8A8A8A", fontSize: "12px", flexGrow: 1 },
  grid: { display: "grid", gridTemplateColumns: "repeat(6, minmax(0, 1fr))", gap: "8px" },
  card: {
    position: "relative",
    height: "70px",
    background: "#fff",
    borderRadius: "8px",
    border: "1px solid #EDE6DD",
    display: "flex",
    flexDirection: "column",
    alignItems: "center",
    justifyContent: "center",
    gap: "4px",
    fontSize: "12px",
    cursor: "grab",
    userSelect: "none",
    touchAction: "none",
  },
  handle: { position: "absolute", left: "6px", top: "50%", transform: "translateY(-50%)", color: "#B0B0B0" },
  remove: { position: "absolute", top: "2px", right: "2px", minWidth: "20px", width: "20px", height: "20px", padding: 0, borderRadius: "50%" },
  removed: { display: "flex", flexWrap: "wrap", alignItems: "center", gap: "8px", fontSize: "12px", color: "#8A8A8A" },
  chip: { display: "inline-flex", alignItems: "center", gap: "4px", borderRadius: "14px" },
  footer: { display: "flex", alignItems: "center", gap: "8px" },
});

function Card({ kind, id, onRemove }: { kind: string; id: string; onRemove: () => void }) {
  const styles = useStyles();
  const { t } = useTranslation();
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id });
  const style = {
    transform: transform ? `translate3d(${Math.round(transform.x)}px, ${Math.round(transform.y)}px, 0)` : undefined,
    transition,
    opacity: isDragging ? 0.6 : 1,
    zIndex: isDragging ? 2 : undefined,
  };
  return (
    <div ref={setNodeRef} className={styles.card} style={style} data-testid={`tool-card-${kind}`} data-tool={id} {...attributes} {...listeners}>
      <span className={styles.handle} aria-hidden>
        ⠿
      </span>
      <ToolIcon tool={id} size={24} />
      <span>{t(`toolbar.tools.${id}`)}</span>
      <Button
        className={styles.remove}
        size="small"
        aria-label={t(P + "removeTool")}
        title={t(P + "removeTool")}
        // The remove button never starts a drag.
        onPointerDown={(e) => e.stopPropagation()}
        onClick={onRemove}
        data-testid="tool-remove"
      >
        −
      </Button>
    </div>
  );
}

function GroupSection({ group, edited, dispatch }: { group: Group; edited: string[]; dispatch: (a: OrderAction) => void }) {
  const styles = useStyles();
  const { t } = useTranslation();
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 4 } }));
  const lastOver = useRef<string | null>(null);
  const removed = removedOf(group.kind, edited);
  const onOver = (e: DragOverEvent) => {
    if (e.over) lastOver.current = String(e.over.id);
  };
  const onEnd = (e: DragEndEvent) => {
    // Dropped outside every card: the last card it was over counts.
    const over = e.over ? String(e.over.id) : lastOver.current;
    lastOver.current = null;
    if (over) dispatch({ type: "move", kind: group.kind, id: String(e.active.id), over });
  };
  return (
    <section className={styles.group} data-testid={`tool-group-${group.kind}`}>
      <div className={styles.header}>
        <h3 className={styles.groupTitle}>{t(group.titleKey)}</h3>
        <span className={styles.hint}>{t(P + "dragRemoveHint")}</span>
        <Button size="small" onClick={() => dispatch({ type: "restore", kind: group.kind })} data-testid="tool-restore">
          {t(P + "restoreDefault")}
        </Button>
      </div>
      <DndContext sensors={sensors} collisionDetection={closestCenter} onDragOver={onOver} onDragEnd={onEnd} onDragCancel={() => (lastOver.current = null)}>
        <SortableContext items={edited} strategy={rectSortingStrategy}>
          <div className={styles.grid}>
            {edited.map((id) => (
              <Card key={id} kind={group.kind} id={id} onRemove={() => dispatch({ type: "remove", kind: group.kind, id })} />
            ))}
          </div>
        </SortableContext>
      </DndContext>
      <div className={styles.removed} data-testid={`tool-removed-${group.kind}`}>
        <span>
          {t(P + "removedTools")} · {t(P + "addBackHint")}
        </span>
        {removed.length === 0 ? (
          <span>{t(P + "noRemovedTools")}</span>
        ) : (
          removed.map((id) => (
            <Button key={id} size="small" className={styles.chip} onClick={() => dispatch({ type: "add", kind: group.kind, id })} data-testid="tool-chip" data-tool={id}>
              <ToolIcon tool={id} size={16} />
              {t(`toolbar.tools.${id}`)} <b>+</b>
            </Button>
          ))
        )}
      </div>
    </section>
  );
}

/** The order of the bar's tools in its three groups. */
export function ToolOrderTab() {
  const styles = useStyles();
  const { t } = useTranslation();
  const toast = useSettingsToast();
  const [state, dispatch] = useReducer(orderReducer, undefined, () => initialState());
  const [collapseOnExit, setCollapseOnExit] = useAtom(toolbarCollapseOnExitBrushAtom);

  useEffect(() => {
    let alive = true;
    readStoredOrders(configStore).then(
      (orders) => alive && dispatch({ type: "stored", orders }),
      (e) => console.error("Could not read the tool orders", e),
    );
    return () => {
      alive = false;
    };
  }, []);

  const save = async () => {
    dispatch({ type: "saving" });
    try {
      const orders = await saveOrders(configStore, state.edited);
      dispatch({ type: "saved", orders });
      toast(t(P + "saved"), "success");
    } catch (e) {
      console.error("保存工具栏配置失败", e);
      dispatch({ type: "saveFailed" });
      toast(t(P + "localSaveFailed"), "warning");
    }
  };

  const enabled = state.unsaved && !state.saving;
  return (
    <div className={styles.page} data-testid="floatingball-tool-order" data-unsaved={state.unsaved}>
      <div>
        <h2 className={styles.heading}>{t(P + "customizeTitle")}</h2>
        <p className={styles.sub}>{t(P + "customizeHint")}</p>
      </div>
      {GROUPS.map((g) => (
        <GroupSection key={g.kind} group={g} edited={state.edited[g.kind]} dispatch={dispatch} />
      ))}
      <div className={styles.footer}>
        <span className={styles.hint}>{t(P + "footerHint")}</span>
        <Button disabled={!enabled} onClick={() => dispatch({ type: "cancel" })} data-testid="tool-cancel">
          {t(P + "cancel")}
        </Button>
        <Button appearance="primary" disabled={!enabled} onClick={() => void save()} data-testid="tool-save">
          {t(P + "saveSettings")}
        </Button>
      </div>
      <div className={styles.footer}>
        <Switch checked={collapseOnExit !== false} onChange={(_, d) => setCollapseOnExit(d.checked)} label={t(P + "collapseOnExitBrush")} data-testid="tool-collapse-on-exit" />
      </div>
    </div>
  );
}
