// The native annotation store, one wrapper per command.
import { invoke } from "../../shell/ipc";

export type AnnotationRead = { data: string | null; legacyAllowed: boolean };

export type AnnotationFiles = {
  list(documentId: string): Promise<number[]>;
  /** The signal says when nobody waits for the answer any more. */
  read(documentId: string, slideId: number, signal?: AbortSignal): Promise<AnnotationRead>;
  write(documentId: string, slideId: number, data: string): Promise<void>;
  clear(documentId: string, slideId: number | null): Promise<void>;
};

export const nativeAnnotationFiles: AnnotationFiles = {
  list: (documentId) => invoke("powerpoint_list_annotations", { documentId }),
  read: async (documentId, slideId) => {
    const reply = await invoke("powerpoint_read_annotations", { documentId, slideId });
    return { data: reply.data ?? null, legacyAllowed: reply.legacyAllowed === true };
  },
  write: async (documentId, slideId, data) => {
    await invoke("powerpoint_write_annotations", { documentId, slideId, data });
  },
  clear: async (documentId, slideId) => {
    await invoke("powerpoint_clear_annotation_files", { documentId, slideId });
  },
};
