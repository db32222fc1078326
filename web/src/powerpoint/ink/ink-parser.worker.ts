// Parses stored slide ink off the page's thread.
import { INVALID_ANNOTATIONS, parseAnnotationText } from "./annotation-text";

self.onmessage = (event: MessageEvent<{ id: number; raw: string }>) => {
  const { id, raw } = event.data;
  const started = performance.now();
  try {
    const snapshot = parseAnnotationText(raw);
    self.postMessage({ id, ok: true, result: { snapshot, parseMs: performance.now() - started } });
  } catch {
    self.postMessage({ id, ok: false, error: INVALID_ANNOTATIONS });
  }
};
