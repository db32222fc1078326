import {
  Button,
  Dialog,
  DialogActions,
  DialogBody,
  DialogContent,
  DialogSurface,
  DialogTitle,
  Field,
  Input,
  makeStyles,
  mergeClasses,
  Switch,
} from "@fluentui/react-components";
import { AddRegular, CheckmarkRegular, EditRegular } from "@fluentui/react-icons";
import { useAtom, useAtomValue } from "jotai";
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { emit, emitTo } from "../../shell/ipc";
import { i18nAtom, toolbarBookmarkNameVisibleAtom } from "../../state/atoms";
import { useSettingsToast } from "../settings/toaster";
import { BookmarkForm } from "./BookmarkForm";
import { draftOf, newWebsiteDraft, type Draft } from "./draft";
import { BookmarkIcon, freshLocalIcons } from "./icons";
import { cutText, MAX_SCHEMES, nextSchemeName, readConfig, withValidActive, writeConfig, type Bookmark, type BookmarkSchemeConfig } from "./records";
import { addScheme, deleteScheme, moveBookmark, putBookmark, removeBookmark, renameScheme } from "./schemes";

const P = "settings.floatingBall.bookmark.";

const useStyles = makeStyles({
  page: { display: "flex", flexDirection: "column", gap: "32px" },
  tabs: { display: "flex", flexWrap: "wrap", gap: "8px", alignItems: "center" },
  tab: { position: "relative", display: "flex", alignItems: "center", gap: "4px", ":hover .scheme-edit": { visibility: "visible" } },
  selected: { background: "#FFF3EA", color: "#222222", fontWeight: 600 },
  edit: { visibility: "hidden", minWidth: "24px", width: "24px", height: "24px", padding: 0 },
  row: { display: "flex", alignItems: "center", gap: "12px" },
  title: { fontSize: "20px", fontWeight: 700, margin: 0 },
  grid: { display: "flex", flexWrap: "wrap", gap: "24px" },
  card: { width: "72px", display: "flex", flexDirection: "column", alignItems: "center", gap: "6px", userSelect: "none", cursor: "grab" },
  dragged: { opacity: 0.45 },
  avatar: {
    width: "60px",
    height: "60px",
    borderRadius: "50%",
    background: "#fff",
    border: "1px solid #EDE6DD",
    display: "flex",
    alignItems: "center",
    justifyContent: "center",
    overflow: "hidden",
    cursor: "pointer",
    minWidth: "60px",
    padding: 0,
  },
  name: { fontSize: "12px", maxWidth: "72px", textAlign: "center", overflowWrap: "anywhere" },
});

type SchemeDialog = { mode: "new" | "edit"; schemeId?: string; name: string; error?: string };
type BookmarkDialog = { draft: Draft; existing: boolean; key: number };

export function BookmarkSettingsPage() {
  const styles = useStyles();
  const { t } = useTranslation();
  const toast = useSettingsToast();
  const language = useAtomValue(i18nAtom);
  const [cfg, setCfg] = useState<BookmarkSchemeConfig | null>(null);
  const [selectedId, setSelectedId] = useState("");
  const [fresh, setFresh] = useState<Record<string, string>>({});
  const [schemeDialog, setSchemeDialog] = useState<SchemeDialog | null>(null);
  const [confirmDelete, setConfirmDelete] = useState<string | null>(null);
  const [bookmarkDialog, setBookmarkDialog] = useState<BookmarkDialog | null>(null);
  const [nameVisible, setNameVisible] = useAtom(toolbarBookmarkNameVisibleAtom);
  const live = useRef<BookmarkSchemeConfig | null>(null);
  const dialogKey = useRef(0);

  useEffect(() => {
    let alive = true;
    readConfig().then(
      (read) => {
        if (!alive) return;
        const valid = withValidActive(read);
        live.current = valid;
        setCfg(valid);
        setSelectedId(valid.activeSchemeId);
      },
      (e) => console.error("Could not read the bookmarks", e),
    );
    return () => {
      alive = false;
    };
  }, []);

  /** Shows the configuration and stores it; rejects when the store refused it. */
  const save = useCallback(async (next: BookmarkSchemeConfig) => {
    const valid = withValidActive(next);
    live.current = valid;
    setCfg(valid);
    await writeConfig(valid);
  }, []);
  const saveQuietly = (next: BookmarkSchemeConfig) => save(next).catch((e) => console.error("Could not save the bookmarks", e));

  const selected = cfg?.schemes.find((s) => s.id === selectedId) ?? cfg?.schemes[0];
  const bookmarks = selected?.bookmarks;

  // Local files' icons are asked again whenever the shown list changes.
  useEffect(() => {
    if (!bookmarks?.some((b) => b.type === "local")) return;
    let alive = true;
    void freshLocalIcons(bookmarks).then((icons) => alive && setFresh((f) => ({ ...f, ...icons })));
    return () => {
      alive = false;
    };
  }, [bookmarks]);

  // Dragging a card: while the button is held, entering another card moves it there.
  const drag = useRef<{ id: string; moved: boolean } | null>(null);
  const [draggedId, setDraggedId] = useState<string | null>(null);
  const suppressClick = useRef(false);
  useEffect(() => {
    const end = () => {
      if (!drag.current) return;
      suppressClick.current = drag.current.moved;
      drag.current = null;
      setDraggedId(null);
      // The click that ends a moving drag comes right after this release.
      setTimeout(() => (suppressClick.current = false), 0);
    };
    window.addEventListener("mouseup", end);
    return () => window.removeEventListener("mouseup", end);
  }, []);

  if (!cfg || !selected) return <div data-testid="bookmark-settings" data-loading="true" />;

  const onCardDown = (e: React.MouseEvent, id: string) => {
    if (e.button !== 0 || (e.target as HTMLElement).closest("button")) return;
    e.preventDefault();
    drag.current = { id, moved: false };
    setDraggedId(id);
  };
  const onCardEnter = (e: React.MouseEvent, overId: string) => {
    const d = drag.current;
    if (!d || (e.buttons & 1) === 0) return;
    const next = moveBookmark(live.current!, selected.id, d.id, overId);
    if (!next) return;
    d.moved = true;
    void saveQuietly(next);
  };

  const openBookmark = (b?: Bookmark) => {
    if (suppressClick.current) return;
    setBookmarkDialog({ draft: b ? draftOf(b) : newWebsiteDraft(), existing: !!b, key: ++dialogKey.current });
  };

  const openNewScheme = () => {
    if (cfg.schemes.length >= MAX_SCHEMES) return toast(t(P + "schemeLimit", { count: MAX_SCHEMES }), "warning");
    setSchemeDialog({ mode: "new", name: nextSchemeName(cfg.schemes.map((s) => s.name), language === "zh") });
  };

  const confirmScheme = () => {
    if (!schemeDialog) return;
    const name = cutText(schemeDialog.name);
    if (name === "") return setSchemeDialog({ ...schemeDialog, error: t(P + "schemeNameRequired") });
    if (schemeDialog.mode === "edit") {
      void saveQuietly(renameScheme(cfg, schemeDialog.schemeId!, name));
      return setSchemeDialog(null);
    }
    const added = addScheme(cfg, name);
    if (added === "limit") return toast(t(P + "schemeLimit", { count: MAX_SCHEMES }), "warning");
    setSelectedId(added.id);
    void saveQuietly(added.cfg);
    setSchemeDialog(null);
  };

  const askDelete = () => {
    if (cfg.schemes.length <= 1) return toast(t(P + "keepOneScheme"), "warning");
    setConfirmDelete(schemeDialog?.name.trim() || t(P + "thisScheme"));
  };
  const doDelete = () => {
    const result = deleteScheme(cfg, schemeDialog!.schemeId!, selected.id);
    setConfirmDelete(null);
    setSchemeDialog(null);
    if (result === "keepOne") return toast(t(P + "keepOneScheme"), "warning");
    setSelectedId(result.selectedId);
    void saveQuietly(result.cfg);
  };

  const toggleNames = (visible: boolean) => {
    void setNameVisible(visible);
    const payload = { visible };
    emit("toolbar-bookmark-name-visible-changed", payload).catch((e) => console.error("Could not tell the windows", e));
    emitTo("toolbar", "toolbar-bookmark-name-visible-changed", payload).catch((e) => console.error("Could not tell the toolbar", e));
  };

  return (
    <div className={styles.page} data-testid="bookmark-settings">
      <div className={styles.tabs} role="tablist" aria-label={t(P + "schemes")}>
        {cfg.schemes.map((s) => (
          <div key={s.id} className={styles.tab}>
            <Button
              role="tab"
              aria-selected={s.id === selected.id}
              className={mergeClasses(s.id === selected.id && styles.selected)}
              appearance="subtle"
              data-testid="scheme-tab"
              onClick={() => setSelectedId(s.id)}
              onDoubleClick={() => setSchemeDialog({ mode: "edit", schemeId: s.id, name: s.name })}
              icon={s.id === cfg.activeSchemeId ? <CheckmarkRegular aria-label={t(P + "activeScheme")} data-testid="scheme-active" /> : undefined}
            >
              {s.name}
            </Button>
            <Button
              className={mergeClasses("scheme-edit", styles.edit)}
              appearance="subtle"
              aria-label={t(P + "editScheme")}
              icon={<EditRegular />}
              onClick={() => setSchemeDialog({ mode: "edit", schemeId: s.id, name: s.name })}
            />
          </div>
        ))}
        <Button appearance="subtle" icon={<AddRegular />} aria-label={t(P + "addScheme")} data-testid="scheme-add" onClick={openNewScheme} />
      </div>

      <div className={styles.row}>
        <h2 className={styles.title}>{t(P + "enableScheme")}</h2>
        <Switch
          checked={selected.id === cfg.activeSchemeId}
          disabled={selected.id === cfg.activeSchemeId}
          onChange={(_, d) => d.checked && void saveQuietly({ ...cfg, activeSchemeId: selected.id })}
          data-testid="scheme-enable"
        />
      </div>

      <div className={styles.grid} data-testid="bookmark-grid">
        {selected.bookmarks.map((b) => (
          <div
            key={b.id}
            className={mergeClasses(styles.card, draggedId === b.id && styles.dragged)}
            data-testid="bookmark-card"
            data-bookmark-id={b.id}
            onMouseDown={(e) => onCardDown(e, b.id)}
            onMouseEnter={(e) => onCardEnter(e, b.id)}
          >
            <div className={styles.avatar} role="img" aria-label={b.title} onClick={() => openBookmark(b)} data-testid="bookmark-avatar">
              <BookmarkIcon bookmark={b} size={32} freshIcon={fresh[b.id]} />
            </div>
            <span className={styles.name}>{b.title}</span>
          </div>
        ))}
        <div className={styles.card}>
          <Button className={styles.avatar} icon={<AddRegular />} aria-label={t(P + "addButton")} data-testid="bookmark-add" onClick={() => openBookmark()} />
          <span className={styles.name}>{t(P + "addButton")}</span>
        </div>
      </div>

      <div className={styles.row}>
        <h2 className={styles.title}>{t(P + "showName")}</h2>
        <Switch checked={nameVisible === true} onChange={(_, d) => toggleNames(d.checked)} data-testid="bookmark-show-name" />
      </div>

      <Dialog open={schemeDialog !== null} onOpenChange={(_, d) => !d.open && setSchemeDialog(null)}>
        <DialogSurface data-testid="scheme-dialog">
          <DialogBody>
            <DialogTitle>{t(P + (schemeDialog?.mode === "edit" ? "editSchemeTitle" : "addSchemeTitle"))}</DialogTitle>
            <DialogContent>
              <Field
                label={t(P + (schemeDialog?.mode === "edit" ? "schemeTitleLabel" : "schemeNameLabel"))}
                validationMessage={schemeDialog?.error}
                validationState={schemeDialog?.error ? "error" : "none"}
              >
                <Input value={schemeDialog?.name ?? ""} onChange={(_, d) => schemeDialog && setSchemeDialog({ ...schemeDialog, name: d.value, error: undefined })} data-testid="scheme-name" />
              </Field>
            </DialogContent>
            <DialogActions>
              {schemeDialog?.mode === "edit" ? (
                <Button onClick={askDelete} data-testid="scheme-delete">
                  {t(P + "deleteScheme")}
                </Button>
              ) : (
                <Button onClick={() => setSchemeDialog(null)}>{t(P + "cancel")}</Button>
              )}
              <Button appearance="primary" onClick={confirmScheme} data-testid="scheme-confirm">
                {t(P + (schemeDialog?.mode === "edit" ? "saveScheme" : "confirmAddScheme"))}
              </Button>
            </DialogActions>
          </DialogBody>
        </DialogSurface>
      </Dialog>

      <Dialog open={confirmDelete !== null} onOpenChange={(_, d) => !d.open && setConfirmDelete(null)}>
        <DialogSurface data-testid="scheme-delete-confirm">
          <DialogBody>
            <DialogTitle>{t(P + "deleteSchemeTitle")}</DialogTitle>
            <DialogContent>{t(P + "deleteSchemeMessage", { name: confirmDelete ?? "" })}</DialogContent>
            <DialogActions>
              <Button onClick={() => setConfirmDelete(null)}>{t(P + "cancel")}</Button>
              <Button appearance="primary" onClick={doDelete} data-testid="scheme-delete-confirmed">
                {t(P + "confirmDeleteScheme")}
              </Button>
            </DialogActions>
          </DialogBody>
        </DialogSurface>
      </Dialog>

      <Dialog open={bookmarkDialog !== null} onOpenChange={(_, d) => !d.open && setBookmarkDialog(null)}>
        <DialogSurface data-testid="bookmark-dialog">
          <DialogBody>
            <DialogTitle>{t(P + (bookmarkDialog?.existing ? "editModalTitle" : "addModalTitle"))}</DialogTitle>
            <DialogContent>
              {bookmarkDialog ? (
                <BookmarkForm
                  key={bookmarkDialog.key}
                  initial={bookmarkDialog.draft}
                  onCancel={() => setBookmarkDialog(null)}
                  onDelete={
                    bookmarkDialog.existing
                      ? () => {
                          void saveQuietly(removeBookmark(live.current!, selected.id, bookmarkDialog.draft.id!));
                          setBookmarkDialog(null);
                        }
                      : undefined
                  }
                  onSave={async (b) => {
                    await save(putBookmark(live.current!, selected.id, b));
                    setBookmarkDialog(null);
                  }}
                />
              ) : null}
            </DialogContent>
          </DialogBody>
        </DialogSurface>
      </Dialog>
    </div>
  );
}
