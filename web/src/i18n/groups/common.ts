import type { TextGroup } from "./types";

// Texts more than one page uses, beside those of the locale files.
// en, zh, es, pt, fr, de, id, it, ko, ja
export default {
  name: "common",
  texts: {
    // The accessible name of an information button (the component's own is English in every language).
    information: ["Information", "说明", "Información", "Informação", "Informations", "Informationen", "Informasi", "Informazioni", "정보", "情報"],
  },
} satisfies TextGroup;
