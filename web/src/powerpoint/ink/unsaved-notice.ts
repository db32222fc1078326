// Slide ink the store refused stays in the canvas's memory and is tried again. The show's own
// windows close with the show, so once it has ended (or annotation was left) the presenter is
// told here, and told again when the ink is finally stored.
import type { TFunction } from "i18next";
import { reasonText } from "../errors";
import { cacheKeyOf } from "./keys";
import type { AnnotationRepository } from "./repository";

/** A slide as the presenter knows it: the presentation's name and the slide's number. */
export type SlideName = { presentation: string; number: number };
export type NoticeSlide = SlideName & { reason: string };

export type InkNotice =
  | { kind: "unsaved"; slides: NoticeSlide[] }
  | { kind: "saved"; slides: NoticeSlide[]; savedAt: number };

/** Sent to every window whenever the notice changes; the settings page asks for it with the request. */
export const INK_NOTICE_EVENT = "powerpoint-ink-notice";
export const INK_NOTICE_REQUEST = "powerpoint-ink-notice-requested";

function sameSlides(a: NoticeSlide[], b: NoticeSlide[]): boolean {
  return a.length === b.length && a.every((s, i) => s.presentation === b[i]!.presentation && s.number === b[i]!.number && s.reason === b[i]!.reason);
}

/**
 * Follows the repository's refused slides outside a show. `tell` gets every new notice, with
 * `notify` set when the presenter is to be told by a system notification (ink newly unsaved,
 * or all of it saved at last); a change of which slides are still due only updates the notice.
 */
export class UnsavedInkNotices {
  private inShow = false;
  private ended = 0;
  private notice: InkNotice | null = null;
  /** Every slide told unsaved since the last "saved": the saved notice names them all. */
  private told: NoticeSlide[] = [];
  private readonly stop: () => void;

  constructor(
    private readonly repo: AnnotationRepository,
    private readonly names: ReadonlyMap<string, SlideName>,
    private readonly tell: (notice: InkNotice, notify: boolean) => void,
    private readonly clock: () => number = Date.now,
  ) {
    this.stop = repo.onUnsavedChange(() => this.review());
  }

  get current(): InkNotice | null {
    return this.notice;
  }

  dispose(): void {
    this.stop();
  }

  showStarted(): void {
    this.inShow = true;
  }

  /** The show ended or annotation was left: once the writes under way have run, say what is not stored. */
  async showEnded(pending: Iterable<Promise<unknown>> = []): Promise<void> {
    if (!this.inShow) return;
    this.inShow = false;
    const ended = ++this.ended;
    await Promise.allSettled([...pending]);
    await this.repo.settled();
    if (ended === this.ended) this.review();
  }

  private due(): NoticeSlide[] {
    const slides: NoticeSlide[] = [];
    for (const s of this.repo.unsaved()) {
      // Ink the presenter never had up (an older store's slide on its way over) is no news to them.
      const name = this.names.get(cacheKeyOf(s.documentKey, s.slideId));
      if (name) slides.push({ ...name, reason: s.reason });
    }
    return slides.sort((a, b) => a.presentation.localeCompare(b.presentation) || a.number - b.number);
  }

  private review(): void {
    if (this.inShow) return;
    const due = this.due();
    const was = this.notice;
    if (due.length > 0) {
      if (was?.kind === "unsaved" && sameSlides(was.slides, due)) return;
      if (was?.kind !== "unsaved") this.told = [];
      for (const s of due) if (!this.told.some((t) => t.presentation === s.presentation && t.number === s.number)) this.told.push(s);
      this.notice = { kind: "unsaved", slides: due };
      this.tell(this.notice, was?.kind !== "unsaved");
    } else if (was?.kind === "unsaved") {
      this.notice = { kind: "saved", slides: this.told, savedAt: this.clock() };
      this.told = [];
      this.tell(this.notice, true);
    }
  }
}

/** The notice in the page's language: a title and one sentence naming the slides and the reason. */
export function inkNoticeText(t: TFunction, notice: InkNotice, language: string): { title: string; body: string } {
  const slides = notice.slides.map((s) => t("powerpoint.inkNotice.slide", { name: s.presentation || t("powerpoint.untitled"), number: s.number })).join(t("powerpoint.inkNotice.separator"));
  if (notice.kind === "saved") {
    const time = new Date(notice.savedAt).toLocaleTimeString(language, { hour: "2-digit", minute: "2-digit", second: "2-digit" });
    return { title: t("powerpoint.inkNotice.savedTitle"), body: t("powerpoint.inkNotice.savedBody", { slides, time }) };
  }
  const reasons = [...new Set(notice.slides.map((s) => reasonText(t, s.reason)))].join(t("powerpoint.inkNotice.separator"));
  return { title: t("powerpoint.inkNotice.unsavedTitle"), body: t("powerpoint.inkNotice.unsavedBody", { slides, reason: reasons }) };
}
