import { Box, Editor, type TldrawOptions, createTLStore, defaultBindingUtils, defaultShapeTools, defaultShapeUtils, defaultTools, type TLAnyShapeUtilConstructor, type TLStateNodeConstructor } from "tldraw";

/** A kit editor without a page around it, for tests in jsdom. */
// jsdom lacks what the editor asks of the browser at start.
function stubBrowser() {
  const w = window as unknown as Record<string, unknown>;
  w.matchMedia ??= () => ({ matches: false, addEventListener() {}, removeEventListener() {}, addListener() {}, removeListener() {} });
  w.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
}

export function headlessEditor(extra: { shapeUtils?: TLAnyShapeUtilConstructor[]; tools?: TLStateNodeConstructor[]; options?: Partial<TldrawOptions> } = {}): Editor {
  stubBrowser();
  const shapeUtils = [...defaultShapeUtils, ...(extra.shapeUtils ?? [])];
  const container = document.createElement("div");
  document.body.appendChild(container);
  const editor = new Editor({
    shapeUtils,
    bindingUtils: defaultBindingUtils,
    tools: [...defaultTools, ...defaultShapeTools, ...(extra.tools ?? [])],
    store: createTLStore({ shapeUtils, bindingUtils: defaultBindingUtils }),
    getContainer: () => container,
    ...(extra.options ? { options: extra.options } : {}),
  });
  editor.updateViewportScreenBounds(new Box(0, 0, 1000, 800));
  return editor;
}
