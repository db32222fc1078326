// The page-side toolbar settings: tool ids and styles, the stored tool orders, toolbar.json and
// the tutorial mode. The drawing pages read the "toolbar" record through these types.
export { toolbarAtom, defaultToolState, brushToolOrderAtom, assistToolOrderAtom, basicToolOrderAtom } from "../atoms";
export * from "./tools";
export * from "./orders";
export * from "./toolbar-store";
export * from "./bookmarks";
export * from "./tutorial";
