// A test page only: the slide-ink code with its real workers, for measurements in a browser.
import { AnnotationRepository } from "../powerpoint/ink/repository";
import { createInkCodec } from "../powerpoint/ink/ink-codec";
import { serializeAnnotationText } from "../powerpoint/ink/annotation-text";
import { fitSnapshotToViewport } from "../powerpoint/ink/snapshots";

(window as unknown as Record<string, unknown>).__ink = { AnnotationRepository, createInkCodec, serializeAnnotationText, fitSnapshotToViewport };
document.title = "ink ready";
