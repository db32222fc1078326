// What the end-to-end test puts into a page of the running program, bundled on its own.
export { AnnotationRepository } from "../repository";
export { createInkCodec } from "../ink-codec";
export { nativeAnnotationFiles } from "../annotation-files";
export { documentIdOf } from "../keys";
