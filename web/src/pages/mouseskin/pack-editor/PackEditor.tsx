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
  Select,
  Tooltip,
} from "@fluentui/react-components";
import { Add24Regular, ArrowUpload20Regular, Dismiss12Regular, Dismiss24Regular } from "@fluentui/react-icons";
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { NativeCursorDraft } from "../../../shell/commands.gen";
import { discardNativeDraft, importNativePackFiles, saveNativePack, type NativePack } from "../../../shell/skin-store";
import { useSettingsToast } from "../../settings/toaster";
import { ConfirmDialog } from "../ConfirmDialog";
import { pickFile } from "../images";
import { HotspotDialog } from "./HotspotDialog";
import {
  afterImport,
  AlreadyShown,
  assign,
  cutName,
  fileOptions,
  initialModel,
  lastComponent,
  NAME_LIMIT,
  REQUIRED_ROLE,
  ROLE_GROUPS,
  saveBlocker,
  skippedSummary,
  tileSource,
  toPoint,
  type EditorModel,
  type Point,
} from "./pack-editor-logic";

/** What the pointer skin editor gets from the skin page. */
export type PackEditorProps = {
  mode: "create" | "edit";
  pack: NativePack | null;
  /** In edit mode, the pack's contents as read back from disk. */
  draft: NativeCursorDraft | null;
  /** Whether the pack is the one applied now. */
  applied: boolean;
  onClose: () => void;
  /** Runs the editor's save operation as a Windows cursor change, lists and applies the saved pack; rejects when either failed. */
  onSave: (save: () => Promise<NativePack>) => Promise<void>;
  onDelete: () => Promise<void>;
};

const KEY = "settings.mouseskin.nativePack";

const useStyles = makeStyles({
  surface: { maxWidth: "760px", width: "calc(100vw - 48px)" },
  content: {
    display: "flex",
    flexDirection: "column",
    gap: "14px",
    maxHeight: "calc(100vh - 220px)",
    overflowY: "auto",
    paddingRight: "4px",
  },
  info: { fontSize: "12px", color: "#5C4B3E", background: "#FBF3EC", borderRadius: "6px", padding: "6px 10px" },
  line: { fontSize: "12px", color: "#77706B", margin: 0 },
  groupTitle: { fontSize: "14px", fontWeight: 600, color: "#222222", margin: "4px 0 8px" },
  grid: { display: "grid", gridTemplateColumns: "repeat(auto-fill, minmax(144px, 1fr))", gap: "10px" },
  tile: {
    position: "relative",
    display: "flex",
    flexDirection: "column",
    gap: "6px",
    padding: "8px",
    border: "1px solid #EDE4DC",
    borderRadius: "10px",
    background: "#FFFFFF",
  },
  square: {
    position: "relative",
    width: "100%",
    height: "88px",
    display: "flex",
    alignItems: "center",
    justifyContent: "center",
    padding: 0,
    border: "1px dashed #C8B8AA",
    borderRadius: "8px",
    background: "repeating-conic-gradient(#F4F0EC 0 25%, #FFF 0 50%) 0 0 / 12px 12px",
    color: "#A8968A",
    cursor: "pointer",
    overflow: "hidden",
    ":disabled": { cursor: "not-allowed", opacity: 0.6 },
  },
  preview: { maxWidth: "64px", maxHeight: "64px", imageRendering: "pixelated" },
  remove: {
    position: "absolute",
    top: "4px",
    right: "4px",
    minWidth: "20px",
    width: "20px",
    height: "20px",
    padding: 0,
    borderRadius: "50%",
  },
  strip: { width: "100%", fontSize: "12px", minHeight: "24px" },
  label: { fontSize: "12px", fontWeight: 600, color: "#333" },
  danger: { color: "#C50F1F", ":hover": { color: "#A80000" } },
  skipped: { fontSize: "12px", color: "#77706B", border: "1px solid #EDE4DC", borderRadius: "6px", padding: "6px 10px" },
  skippedList: { margin: "4px 0 0", paddingLeft: "18px", maxHeight: "96px", overflowY: "auto" },
  skippedName: { color: "#333", fontWeight: 600, wordBreak: "break-all" },
  plain: { fontSize: "12px", color: "#77706B", overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" },
});

export function PackEditor({ mode, pack, draft, applied, onClose, onSave, onDelete }: PackEditorProps) {
  const { t } = useTranslation();
  const styles = useStyles();
  const toast = useSettingsToast();
  const editing = mode === "edit" && pack !== null;
  const [model, setModel] = useState<EditorModel>(() => initialModel(editing ? pack : null, editing ? draft : null));
  const [busy, setBusy] = useState(false);
  const [alertOpen, setAlertOpen] = useState(false);
  const [hotspotRole, setHotspotRole] = useState<string | null>(null);
  const busyRef = useRef(false);
  // The latest model for actions that outlive a render (an import's answer arrives later).
  const modelRef = useRef(model);
  modelRef.current = model;
  const update = (next: (m: EditorModel) => EditorModel) => {
    modelRef.current = next(modelRef.current);
    setModel(modelRef.current);
  };
  // A pack saved by this dialog whose applying failed: trying again updates it instead of adding another.
  const savedId = useRef<string | null>(null);

  const roleLabel = (role: string) => t(`${KEY}.roles.${role}`);

  const whileBusy = async (messageKey: string, action: () => Promise<void>) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    try {
      await action();
    } catch (e) {
      console.error("Windows cursor pack operation failed", e);
      if (!(e instanceof AlreadyShown)) toast(t(messageKey), "error");
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  const close = () => {
    const id = modelRef.current.draftId;
    if (id) discardNativeDraft(id).catch((e: unknown) => console.error("Could not discard the cursor draft", e));
    onClose();
  };

  const importFile = (target: { zip: true } | { role: string }) => {
    const zip = "zip" in target;
    const messageKey = zip ? `${KEY}.invalidFiles` : `${KEY}.invalidFile`;
    void whileBusy(messageKey, async () => {
      const path = await pickFile(t(`${KEY}.fileFilter`), zip ? ["zip"] : ["png", "cur", "ani"]);
      if (!path) return;
      const result = await importNativePackFiles([path], modelRef.current.draftId);
      // Every later import goes into this draft, and the draft is discarded on close even when it holds nothing usable.
      if (result.draftId) update((m) => ({ ...m, draftId: result.draftId }));
      const detail = result.skipped.length > 0 ? t(`${KEY}.skipped`, { files: skippedSummary(result.skipped) }) : undefined;
      if (result.candidates.length === 0) {
        toast(t(messageKey), "error", detail);
        return;
      }
      if (detail) toast(detail, "warning");
      update((m) => afterImport(m, result, zip ? { zip: lastComponent(path) } : target));
    });
  };

  const save = () => {
    const blocker = saveBlocker(model, editing);
    if (blocker) {
      toast(t(blocker === "enterSkinName" ? "settings.mouseskin.enterSkinName" : `${KEY}.normalRequired`), "warning");
      return;
    }
    void whileBusy(`${KEY}.saveError`, async () => {
      const m = modelRef.current;
      await onSave(async () => {
        const saved = await saveNativePack({
          draftId: m.draftId,
          name: m.name,
          roles: m.assignments,
          hotspots: m.hotspots,
          packId: savedId.current ?? (editing ? pack.id : null),
        });
        savedId.current = saved.id;
        return saved;
      });
      close();
    });
  };

  const confirmDelete = () =>
    void whileBusy(`${KEY}.deleteError`, async () => {
      await onDelete();
      close();
    });

  const current = model.current;
  const importCandidates = current?.draft.candidates ?? [];
  const assignedCount = Object.keys(model.assignments).length;

  const tile = (role: string) => {
    const assignedId = model.assignments[role];
    const assigned = assignedId ? model.candidates[assignedId] : undefined;
    const chooseLabel = t(assigned ? `${KEY}.replaceFile` : `${KEY}.choose`);
    return (
      <div key={role} className={styles.tile} data-testid={`role-${role}`}>
        <Tooltip content={chooseLabel} relationship="label">
          <button
            type="button"
            className={styles.square}
            aria-disabled={busy}
            onClick={() => importFile({ role })}
            data-testid={`role-${role}-file`}
          >
            {assigned ? <img className={styles.preview} src={assigned.preview} alt="" /> : <Add24Regular />}
          </button>
        </Tooltip>
        {assigned && (
          <Tooltip content={t(`${KEY}.clear`)} relationship="label">
            <Button
              className={styles.remove}
              size="small"
              shape="circular"
              icon={<Dismiss12Regular />}
              disabled={busy}
              onClick={() => update((m) => assign(m, role, ""))}
            />
          </Tooltip>
        )}
        {assigned && (
          <Button
            className={styles.strip}
            size="small"
            appearance="secondary"
            aria-label={t(`${KEY}.hotspotTitle`, { role: roleLabel(role) })}
            disabled={busy}
            onClick={() => setHotspotRole(role)}
          >
            {t(`${KEY}.setHotspot`)}
          </Button>
        )}
        <span className={styles.label}>
          {roleLabel(role)}
          {role === REQUIRED_ROLE && " *"}
        </span>
        {current ? (
          <Select
            size="small"
            aria-label={roleLabel(role)}
            value={assignedId ?? ""}
            disabled={busy}
            title={assigned ? `${assigned.name} · ${t(`${KEY}.source.${tileSource(current.draft, role, assignedId)}`)}` : undefined}
            onChange={(_, d) => update((m) => assign(m, role, d.value))}
          >
            {fileOptions(importCandidates, assigned).map((o) => (
              <option key={o.value} value={o.value}>
                {o.label ?? t(`${KEY}.default`)}
              </option>
            ))}
          </Select>
        ) : (
          <span className={styles.plain} title={assigned?.name}>
            {assigned ? assigned.name : t(`${KEY}.default`)}
          </span>
        )}
      </div>
    );
  };

  const hotspotFor = hotspotRole ? model.candidates[model.assignments[hotspotRole] ?? ""] : undefined;

  return (
    <Dialog open onOpenChange={(_, d) => !d.open && !busy && !alertOpen && !hotspotRole && close()}>
      <DialogSurface className={styles.surface} data-testid="pack-editor">
        <DialogBody>
          <DialogTitle
            action={
              <Button
                appearance="subtle"
                aria-label={t("common.close")}
                icon={<Dismiss24Regular />}
                disabledFocusable={busy}
                onClick={close}
              />
            }
          >
            {t(editing ? `${KEY}.editTitle` : `${KEY}.create`)}
          </DialogTitle>
          <DialogContent className={styles.content}>
            <Field label={t("settings.mouseskin.skinName")} required>
              <Input
                value={model.name}
                placeholder={t("settings.mouseskin.enterSkinName")}
                onChange={(_, d) => update((m) => ({ ...m, name: cutName(d.value, NAME_LIMIT) }))}
              />
            </Field>
            <div>
              <Button icon={<ArrowUpload20Regular />} disabledFocusable={busy} onClick={() => importFile({ zip: true })}>
                {t(`${KEY}.importZip`)}
              </Button>
            </div>
            {current?.draft.draftId && (
              <div className={styles.info} data-testid="pack-import-info">
                {current.name && (
                  <>
                    <b>{current.name}</b>
                    {" · "}
                  </>
                )}
                {t(`${KEY}.filesReady`, { count: current.draft.candidates.length })}
                {" · "}
                {current.draft.infName
                  ? t(`${KEY}.infUsed`, { name: current.draft.infName })
                  : t(current.draft.hasInf ? `${KEY}.hasInf` : `${KEY}.noInf`)}
              </div>
            )}
            {current && current.draft.skipped.length > 0 && (
              <div className={styles.skipped} data-testid="pack-skipped">
                <span className={styles.label}>{t(`${KEY}.skippedTitle`)}</span>
                <ul className={styles.skippedList}>
                  {current.draft.skipped.map((s, i) => (
                    <li key={i}>
                      <span className={styles.skippedName}>{s.name}</span>
                      {" — "}
                      {s.reason}
                    </li>
                  ))}
                </ul>
              </div>
            )}
            <p className={styles.line}>{current ? t(`${KEY}.matched`, { count: assignedCount }) : t(`${KEY}.formats`)}</p>
            {ROLE_GROUPS.map((group) => (
              <section key={group.key} aria-label={t(`${KEY}.groups.${group.key}`)}>
                <h4 className={styles.groupTitle}>{t(`${KEY}.groups.${group.key}`)}</h4>
                <div className={styles.grid}>{group.roles.map(tile)}</div>
              </section>
            ))}
          </DialogContent>
          <DialogActions>
            {editing && (
              <Button className={styles.danger} disabledFocusable={busy} onClick={() => setAlertOpen(true)}>
                {t("common.delete")}
              </Button>
            )}
            <Button disabledFocusable={busy} onClick={close}>
              {t(`${KEY}.cancel`)}
            </Button>
            <Button appearance="primary" disabledFocusable={busy} onClick={save}>
              {t(`${KEY}.save`)}
            </Button>
          </DialogActions>
        </DialogBody>
        {/* Inside the editor's surface, so the editor treats them as its own nested dialogs. */}
        {editing && (
          <ConfirmDialog
            open={alertOpen}
            alert
            busy={busy}
            title={t(`${KEY}.deleteTitle`)}
            text={t(applied ? `${KEY}.deleteActiveWarning` : `${KEY}.deleteWarning`, { name: pack.name })}
            onCancel={() => setAlertOpen(false)}
            onConfirm={confirmDelete}
            testId="pack-delete-alert"
          />
        )}

        {hotspotRole && hotspotFor && (
          <HotspotDialog
            label={roleLabel(hotspotRole)}
            preview={hotspotFor.preview}
            defaultPoint={toPoint(hotspotFor.hotspots[hotspotRole]) ?? { x: 0, y: 0 }}
            custom={model.hotspots[hotspotRole]}
            onCancel={() => setHotspotRole(null)}
            onConfirm={(point: Point | undefined) => {
              const role = hotspotRole;
              update((m) => {
                const hotspots = { ...m.hotspots };
                if (point) hotspots[role] = point;
                else delete hotspots[role];
                return { ...m, hotspots };
              });
              setHotspotRole(null);
            }}
          />
        )}
      </DialogSurface>
    </Dialog>
  );
}
