// Writes slide ink as its stored text off the page's thread.
import { serializeAnnotationText } from "./annotation-text";

self.onmessage = (event: MessageEvent<{ id: number; snapshot: unknown }>) => {
  const { id, snapshot } = event.data;
  try {
    self.postMessage({ id, data: serializeAnnotationText(snapshot as never) });
  } catch {
    self.postMessage({ id, error: "ANNOTATION_SERIALIZE_FAILED" });
  }
};
