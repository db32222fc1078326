import { emit, emitTo } from "../../shell/ipc";
import type { ConfigStoreAdapter } from "../../shell/store";
import {
  BASIC_ORDER_KEY,
  DEFAULT_ASSIST_ORDER,
  DEFAULT_BASIC_ORDER,
  DEFAULT_BRUSH_ORDER,
  parseBasicOrder,
  readBrushAndAssistOrders,
  VALID_BRUSH_ENTRIES,
  writeToolOrder,
  type ToolOrders,
} from "../../state/toolbar/orders";

// The tool-order tab's working state: an edited order per group that follows the stored orders
// until the user changes something, and the save that stores them and tells the toolbar.

export type GroupKind = keyof ToolOrders;

export type Group = { kind: GroupKind; titleKey: string; valid: readonly string[]; restore: readonly string[] };

export const GROUPS: readonly Group[] = [
  { kind: "brush", titleKey: "settings.floatingBall.brushTool.brushGroupTitle", valid: VALID_BRUSH_ENTRIES, restore: DEFAULT_BRUSH_ORDER },
  { kind: "assist", titleKey: "settings.floatingBall.brushTool.assistGroupTitle", valid: DEFAULT_ASSIST_ORDER, restore: DEFAULT_ASSIST_ORDER },
  { kind: "basic", titleKey: "settings.floatingBall.brushTool.basicGroupTitle", valid: DEFAULT_BASIC_ORDER, restore: DEFAULT_BASIC_ORDER },
];

const groupOf = (kind: GroupKind) => GROUPS.find((g) => g.kind === kind)!;

export const validUniqueOf = (kind: GroupKind, list: readonly string[]) => {
  const valid = groupOf(kind).valid;
  return list.filter((e, i) => valid.includes(e) && list.indexOf(e) === i);
};

export type OrderState = { stored: ToolOrders; edited: ToolOrders; unsaved: boolean; saving: boolean };

export const initialOrders = (): ToolOrders => ({ brush: [...DEFAULT_BRUSH_ORDER], assist: [...DEFAULT_ASSIST_ORDER], basic: [...DEFAULT_BASIC_ORDER] });

export const initialState = (stored: ToolOrders = initialOrders()): OrderState => ({ stored, edited: stored, unsaved: false, saving: false });

export type OrderAction =
  | { type: "stored"; orders: ToolOrders }
  | { type: "move"; kind: GroupKind; id: string; over: string }
  | { type: "remove"; kind: GroupKind; id: string }
  | { type: "add"; kind: GroupKind; id: string }
  | { type: "restore"; kind: GroupKind }
  | { type: "cancel" }
  | { type: "saving" }
  | { type: "saved"; orders: ToolOrders }
  | { type: "saveFailed" };

function edit(state: OrderState, kind: GroupKind, list: readonly string[]): OrderState {
  return { ...state, edited: { ...state.edited, [kind]: validUniqueOf(kind, list) }, unsaved: true };
}

export function orderReducer(state: OrderState, action: OrderAction): OrderState {
  const list = (kind: GroupKind) => state.edited[kind];
  switch (action.type) {
    case "stored":
      return state.unsaved ? { ...state, stored: action.orders } : { ...state, stored: action.orders, edited: action.orders };
    case "move": {
      const current = list(action.kind);
      const from = current.indexOf(action.id);
      const to = current.indexOf(action.over);
      if (from < 0 || to < 0 || from === to) return state;
      const next = [...current];
      next.splice(from, 1);
      next.splice(to, 0, action.id);
      return edit(state, action.kind, next);
    }
    case "remove":
      return edit(state, action.kind, list(action.kind).filter((e) => e !== action.id));
    case "add":
      return edit(state, action.kind, [...list(action.kind), action.id]);
    case "restore":
      return edit(state, action.kind, groupOf(action.kind).restore);
    case "cancel":
      return { ...state, edited: state.stored, unsaved: false };
    case "saving":
      return { ...state, saving: true };
    case "saved":
      return { stored: action.orders, edited: action.orders, unsaved: false, saving: false };
    case "saveFailed":
      return { ...state, saving: false };
  }
}

/** The valid entries a group's edited order does not hold, in valid-entry order. */
export const removedOf = (kind: GroupKind, edited: readonly string[]) => groupOf(kind).valid.filter((e) => !edited.includes(e));

export async function readStoredOrders(adapter: ConfigStoreAdapter): Promise<ToolOrders> {
  const [{ brush, assist }, basic] = await Promise.all([readBrushAndAssistOrders(adapter), adapter.getItem(BASIC_ORDER_KEY)]);
  return { brush, assist, basic: parseBasicOrder(basic) };
}

/**
 * Stores basic, brush and assist (each with the schema version where it has one), then tells every
 * window and once more the toolbar. Rejects when storing failed; nothing is announced then.
 */
export async function saveOrders(adapter: ConfigStoreAdapter, edited: ToolOrders): Promise<ToolOrders> {
  const basic = await writeToolOrder(adapter, "basic", edited.basic);
  const brush = await writeToolOrder(adapter, "brush", edited.brush);
  const assist = await writeToolOrder(adapter, "assist", edited.assist);
  const payload = { brushOrder: brush, assistOrder: assist };
  await Promise.all([
    emit("toolbar-tool-order-changed", payload).catch((e) => console.error("Could not announce the tool order", e)),
    emitTo("toolbar", "toolbar-tool-order-changed", payload).catch((e) => console.error("Could not tell the toolbar of the tool order", e)),
  ]);
  return { brush, assist, basic };
}
