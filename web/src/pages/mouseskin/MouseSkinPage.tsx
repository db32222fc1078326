import {
  Badge,
  Button,
  makeStyles,
  mergeClasses,
  Radio,
  RadioGroup,
  Slider,
  Switch,
  Tooltip,
} from "@fluentui/react-components";
import { Add24Regular, Cursor24Regular, Edit16Regular, Prohibited24Regular } from "@fluentui/react-icons";
import { useAtom, useSetAtom } from "jotai";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { BUILTIN_SKINS, type SkinDefinition } from "../../shell/builtin-skins";
import type { NativeCursorDraft } from "../../shell/commands.gen";
import { readNativeCursorMode } from "../../shell/cursor-side";
import { invoke } from "../../shell/ipc";
import {
  applySkin,
  applySkinDefinition,
  clearSkin,
  CURSOR_STORE,
  deleteNativePack,
  deleteUserSkin,
  listNativePacks,
  readSavedNativePack,
  readSkinOpacity,
  readUserSkin,
  saveUserSkin,
  setClickEffect,
  setSkinAlwaysVisible,
  setSkinOpacity,
  setSkinPosition,
  setSkinSize,
  setSkinThreeTap,
  setSystemCursorVisible,
  setTopCursor,
  switchCursorMode,
  type LocalCursor,
  type NativePack,
} from "../../shell/skin-store";
import { Store } from "../../shell/store";
import {
  canvasCursorVisibleAtom,
  cursorAlwaysVisibleAtom,
  cursorAtom,
  cursorClickEffectAtom,
  cursorHideSystemAtom,
  cursorThreeTapAtom,
  cursorTopAtom,
  cursorVisibleAtom,
  localCursorsAtom,
  skinPositionAtom,
  skinSizeAtom,
  type SkinPosition,
} from "../../state/atoms";
import { useSettingsToast } from "../settings/toaster";
import { localImageUrl, smallThumbnail } from "./images";
import { ConfirmDialog } from "./ConfirmDialog";
import { AlreadyShown } from "./pack-editor/pack-editor-logic";
import { PackEditor, type PackEditorProps } from "./pack-editor/PackEditor";
import { createNativeGuard, DEFAULT_CLICK_POINT, NATIVE_BUSY, sortNativePacks } from "./skin-page-logic";
import { UserSkinEditor, type ClickPoint, type EditorState } from "./UserSkinEditor";

const POSITIONS: SkinPosition[] = ["top-left", "top-right", "bottom-left", "bottom-right"];

const useStyles = makeStyles({
  page: { display: "flex", flexDirection: "column", gap: "32px" },
  section: { display: "flex", flexDirection: "column", gap: "12px" },
  titleRow: { display: "flex", alignItems: "center", gap: "8px" },
  title: {
    fontSize: "20px",
    fontWeight: 700,
    color: "#222222",
    lineHeight: "28px",
    margin: 0,
  },
  subtitle: { fontSize: "16px", fontWeight: 600, color: "#222222", margin: 0 },
  modes: { display: "flex", gap: "12px", flexWrap: "wrap" },
  modeText: { display: "block", fontSize: "12px", color: "#77706B" },
  sliderRow: {
    display: "flex",
    alignItems: "center",
    gap: "8px",
    maxWidth: "420px",
  },
  sliderEnd: { fontSize: "12px", color: "#77706B", minWidth: "32px" },
  block: {
    display: "grid",
    transitionProperty: "grid-template-rows, opacity, transform, visibility",
    transitionDuration: "0.22s",
    transitionTimingFunction: "ease-out",
  },
  blockInner: {
    overflow: "hidden",
    display: "flex",
    flexDirection: "column",
    gap: "16px",
  },
  switchRow: { display: "flex", gap: "24px", flexWrap: "wrap" },
  switchCell: { display: "flex", flexDirection: "column", width: "200px" },
  hint: { fontSize: "12px", color: "#77706B", paddingLeft: "44px" },
  grid: {
    display: "grid",
    gridTemplateColumns: "repeat(auto-fill, minmax(92px, 1fr))",
    gap: "12px",
  },
  item: {
    position: "relative",
    display: "flex",
    flexDirection: "column",
    alignItems: "center",
    gap: "4px",
    padding: "8px 4px",
    border: "2px solid transparent",
    borderRadius: "10px",
    background: "#FAF7F4",
    cursor: "pointer",
    fontSize: "12px",
    color: "#444",
    ":hover": { background: "#F4ECE5" },
    ":disabled": { cursor: "not-allowed", opacity: 0.6 },
  },
  cell: {
    position: "relative",
    "& .skin-edit": { opacity: 0 },
    ":hover .skin-edit": { opacity: 1 },
    "& .skin-edit:focus-visible": { opacity: 1 },
  },
  selected: { border: "2px solid #E3AF86", fontWeight: 700, color: "#222" },
  thumb: {
    width: "56px",
    height: "56px",
    objectFit: "contain",
    display: "flex",
    alignItems: "center",
    justifyContent: "center",
  },
  packThumb: { width: "72%", height: "72%", objectFit: "contain" },
  edit: {
    position: "absolute",
    top: "2px",
    right: "2px",
    minWidth: 0,
    padding: "2px",
  },
});

const log = (what: string) => (e: unknown) => console.error(what, e);

/** A switch whose value is kept only once its command succeeded; failures are logged, not shown. */
const afterCommand = (command: (v: boolean) => Promise<void>, keep: (v: boolean) => void, failure: string) => (v: boolean) =>
  void command(v)
    .then(() => keep(v))
    .catch(log(failure));

export function MouseSkinPage() {
  const styles = useStyles();
  const { t } = useTranslation();
  const toast = useSettingsToast();

  const [cursor, setCursor] = useAtom(cursorAtom);
  const [sizePosition, setSizePosition] = useAtom(skinSizeAtom);
  const [position, setPosition] = useAtom(skinPositionAtom);
  const [hideSystem, setHideSystem] = useAtom(cursorHideSystemAtom);
  const [visible, setVisible] = useAtom(cursorVisibleAtom);
  const [clickEffect, setClickEffectAtom] = useAtom(cursorClickEffectAtom);
  const [alwaysVisible, setAlwaysVisibleAtom] = useAtom(cursorAlwaysVisibleAtom);
  const [threeTap, setThreeTapAtom] = useAtom(cursorThreeTapAtom);
  const [top, setTop] = useAtom(cursorTopAtom);
  const [localCursors, setLocalCursors] = useAtom(localCursorsAtom);
  const setCanvasCursorVisible = useSetAtom(canvasCursorVisibleAtom);
  const userSkins = localCursors as LocalCursor[];

  const [nativeMode, setNativeMode] = useState<boolean | undefined>(undefined);
  const [opacity, setOpacity] = useState<number | undefined>(undefined);
  const [updating, setUpdating] = useState(false);
  const [packs, setPacks] = useState<NativePack[]>([]);
  const [shownSize, setShownSize] = useState<number | null>(null);
  const [restartNotice, setRestartNotice] = useState<boolean | null>(null);
  const [editor, setEditor] = useState<EditorState>({
    open: false,
    id: null,
    record: null,
  });
  const [point, setPoint] = useState<ClickPoint>({
    open: false,
    url: null,
    ...DEFAULT_CLICK_POINT,
  });
  const [confirmDelete, setConfirmDelete] = useState<string | null>(null);
  const [packEditor, setPackEditor] = useState<{
    mode: "create" | "edit";
    pack: NativePack | null;
    draft: NativeCursorDraft | null;
  } | null>(null);
  const listBusy = useRef(false);
  const guard = useMemo(() => createNativeGuard(setUpdating), []);
  const cursorRef = useRef(cursor);
  cursorRef.current = cursor;

  // The mode follows cursor.json, whichever window changes it.
  useEffect(() => {
    let stop: (() => void) | undefined;
    let alive = true;
    void readNativeCursorMode().then((mode) => alive && setNativeMode(mode));
    void readSkinOpacity().then((o) => alive && setOpacity(o));
    void Store.load(CURSOR_STORE)
      .then((store) => {
        stop = store.onKeyChange("native_cursor_mode", (v) => alive && setNativeMode(v === true));
      })
      .catch(log("Could not follow the system cursor mode"));
    return () => {
      alive = false;
      stop?.();
    };
  }, []);

  // The pack list, each time the native mode turns on.
  useEffect(() => {
    if (nativeMode !== true) return;
    let alive = true;
    void (async () => {
      try {
        const sorted = sortNativePacks(await listNativePacks());
        if (!alive) return;
        setPacks(sorted);
        const stored = await (await Store.load(CURSOR_STORE)).get<{ normal?: string; native_pack?: unknown }>("skin");
        if (alive && stored?.native_pack && !listBusy.current && cursorRef.current === null) {
          const match = sorted.find((p) => p.skin.normal === stored.normal);
          if (match) setCursor(match.id);
        }
      } catch (e) {
        console.error("Could not list the pointer skins", e);
      }
    })();
    return () => {
      alive = false;
    };
  }, [nativeMode, setCursor]);

  const disabled = nativeMode === undefined || updating;
  const noSkin = cursor === null;

  const showPointer = useCallback(
    async (wanted: boolean) => {
      if (visible === wanted) return;
      await setSystemCursorVisible(wanted);
      setVisible(wanted);
    },
    [visible, setVisible],
  );

  const switchMode = async (enabled: boolean) => {
    if (guard.running) return;
    try {
      const result = await guard.run(() => switchCursorMode(enabled, cursor));
      setCursor(result.id);
      setSizePosition(result.size);
    } catch (e) {
      console.error("Could not switch the system cursor mode", e);
      toast(t("settings.mouseskin.nativeCursor.error"), "error");
    }
  };

  /**
   * One skin change at a time; overlay changes show the updating state, native ones run under the guard.
   * Answers whether the change ran and succeeded ("ignored" when another one was running).
   */
  const changeSkin = async (change: () => Promise<void>): Promise<"done" | "failed" | "ignored"> => {
    if (disabled || listBusy.current) return "ignored";
    listBusy.current = true;
    try {
      if (nativeMode) await guard.run(change);
      else {
        setUpdating(true);
        try {
          await change();
        } finally {
          setUpdating(false);
        }
      }
      return "done";
    } catch (e) {
      console.error("Could not apply the cursor skin", e);
      toast(t("settings.mouseskin.nativePack.applyError"), "error");
      return "failed";
    } finally {
      listBusy.current = false;
    }
  };

  const chooseOverlay = (id: string, apply: () => Promise<void>) =>
    changeSkin(async () => {
      if (cursor === id) {
        setCanvasCursorVisible(false);
        return;
      }
      await apply();
      await showPointer(!hideSystem);
      setCursor(id);
      setCanvasCursorVisible(false);
    });

  const chooseBuiltin = (skin: SkinDefinition) => chooseOverlay(skin.id, () => applySkinDefinition(skin, true));
  const chooseUser = (id: string) =>
    chooseOverlay(id, async () => {
      const record = await readUserSkin(id);
      await applySkinDefinition(record, false);
    });

  const choosePack = (pack: NativePack) => {
    if (cursor === pack.id && pack.builtin) return;
    return changeSkin(async () => {
      await applySkin(pack.skin, true);
      setCursor(pack.id);
    });
  };

  const clearAll = async () => {
    if (!nativeMode) {
      await setSystemCursorVisible(true);
      setVisible(true);
    }
    await clearSkin(false, nativeMode ? true : undefined);
    setCursor(null);
    if (!nativeMode) setCanvasCursorVisible(true);
  };
  const chooseNone = () => {
    if (nativeMode && cursor === null) return;
    return changeSkin(clearAll);
  };

  // Native size: only on release, and only when the value differs from the stored one.
  const sliderBox = useRef<HTMLDivElement>(null);
  const shownRef = useRef<number | null>(null);
  shownRef.current = shownSize;
  useEffect(() => {
    const input = sliderBox.current?.querySelector("input");
    if (!input || nativeMode !== true) return;
    const released = () => {
      const value = shownRef.current;
      if (value === null || value === sizePosition) {
        setShownSize(null);
        return;
      }
      void guard
        .run(async () => {
          await setSkinSize(value, true);
          setSizePosition(value);
        })
        .catch((e) => {
          console.error("Could not change the Windows cursor size", e);
          toast(t("settings.mouseskin.mode.sizeError"), "error");
        })
        .finally(() => setShownSize(null));
    };
    const cancelled = () => setShownSize(null);
    input.addEventListener("change", released);
    input.addEventListener("pointercancel", cancelled);
    return () => {
      input.removeEventListener("change", released);
      input.removeEventListener("pointercancel", cancelled);
    };
  }, [nativeMode, sizePosition, guard, setSizePosition, t, toast]);

  const sizeChanged = (value: number) => {
    if (nativeMode) {
      setShownSize(value);
      return;
    }
    setSizePosition(value);
    setSkinSize(value).catch(log("Could not change the cursor size"));
  };

  // Pointer packs: the editor's save and delete run here as Windows cursor changes.
  // A save whose applying failed rejects too, so the editor stays open with its draft.
  const savePack: PackEditorProps["onSave"] = async (save) => {
    const saved = await guard.run(save);
    setPacks((list) => [saved, ...list.filter((p) => p.id !== saved.id)]);
    const applied = await changeSkin(async () => {
      await applySkin(saved.skin, true);
      setCursor(saved.id);
    });
    if (applied === "failed") throw new AlreadyShown("the saved pointer skin could not be applied");
    if (applied === "ignored") throw new Error(NATIVE_BUSY);
  };
  const deletePack = async (pack: NativePack) => {
    if (disabled || listBusy.current) throw new Error("A Windows cursor change is already in progress");
    await guard.run(async () => {
      const stored = await (await Store.load(CURSOR_STORE)).get<{ normal?: string }>("skin");
      if (cursor === pack.id || stored?.normal === pack.skin.normal) await clearAll();
      await deleteNativePack(pack);
    });
    setPacks((list) => list.filter((p) => p.id !== pack.id));
  };
  const editPack = async (pack: NativePack) => {
    if (disabled || listBusy.current) return;
    setUpdating(true);
    try {
      const draft = await readSavedNativePack(pack.id);
      setPackEditor({ mode: "edit", pack, draft });
    } catch (e) {
      console.error("Could not read the custom pointer skin", e);
      toast(t("settings.mouseskin.nativePack.editError"), "error");
    } finally {
      setUpdating(false);
    }
  };

  // User skins.
  const openUpload = () => {
    if (disabled) return;
    setPoint({ open: false, url: null, ...DEFAULT_CLICK_POINT });
    setEditor({ open: true, id: null, record: null });
  };
  const editUserSkin = async (id: string) => {
    if (cursor === id) {
      toast(t("settings.mouseskin.edit.currentlyInUse"), "error");
      return;
    }
    try {
      const record = await readUserSkin(id);
      setPoint({
        open: false,
        url: await localImageUrl(record.normal),
        x: record.offset.x / record.size,
        y: record.offset.y / record.size,
      });
      setEditor({ open: true, id, record });
    } catch (e) {
      console.error("Could not read the skin", e);
    }
  };
  const saveEditor = async (draft: { name: string; size: number; normal: string; left: string; right: string }) => {
    const id = editor.id ?? crypto.randomUUID();
    try {
      const saved = await saveUserSkin(id, {
        encrypted: false,
        name: draft.name,
        size: draft.size,
        normal: draft.normal,
        thumbnail: draft.normal,
        left: draft.left,
        right: draft.right,
        offset: { x: point.x * draft.size, y: point.y * draft.size },
      });
      const thumbnail = saved.thumbnail.startsWith("http") ? saved.thumbnail : await smallThumbnail(await localImageUrl(saved.thumbnail));
      if (editor.id) setLocalCursors(userSkins.map((s) => (s.id === id ? { ...s, name: draft.name, thumbnail } : s)));
      else setLocalCursors([{ id, name: draft.name, thumbnail }, ...userSkins]);
      setEditor({ open: false, id: null, record: null });
    } catch (e) {
      console.error("Could not save the skin", e);
      toast(t("settings.mouseskin.upload.failed"), "error");
    }
  };
  const confirmUserDelete = async () => {
    const id = confirmDelete;
    if (!id) return;
    try {
      await deleteUserSkin(id);
    } catch (e) {
      console.error("Could not delete the skin", e);
      return;
    }
    setLocalCursors(userSkins.filter((s) => s.id !== id));
    setConfirmDelete(null);
    setEditor({ open: false, id: null, record: null });
    toast(t("settings.hotkey.deleteSuccess"), "success");
  };

  // Until cursor.json tells the mode, the overlay list shows with nothing marked: the built-in
  // skins need no store. Its clicks are ignored meanwhile (the page is disabled), but it is not
  // greyed for what is only a moment.
  const modeKnown = nativeMode !== undefined;
  const item = (key: string, selected: boolean, label: string, picture: React.ReactNode, onClick: () => unknown, edit?: React.ReactNode) => (
    <div key={key} className={styles.cell}>
      <button
        type="button"
        className={mergeClasses(styles.item, selected && modeKnown && styles.selected)}
        style={{ width: "100%" }}
        aria-pressed={selected && modeKnown}
        data-testid={`skin-item-${key}`}
        disabled={updating}
        aria-disabled={disabled}
        onClick={() => void onClick()}
      >
        <span className={styles.thumb}>{picture}</span>
        <span>{label}</span>
      </button>
      {edit}
    </div>
  );
  const editButton = (label: string, onClick: () => void) => (
    <Tooltip content={t("settings.mouseskin.edit.tooltip")} relationship="description">
      <Button
        className={mergeClasses(styles.edit, "skin-edit")}
        size="small"
        appearance="subtle"
        aria-label={label}
        icon={<Edit16Regular />}
        onClick={onClick}
      />
    </Tooltip>
  );

  const blockOpen = nativeMode === false && !noSkin;
  const sliderValue = shownSize ?? sizePosition;

  return (
    <div className={styles.page}>
      <div className={styles.titleRow}>
        <h2 className={styles.title}>{t("settings.skin")}</h2>
        {nativeMode && <Badge appearance="tint">{t("settings.mouseskin.mode.nativeActive")}</Badge>}
      </div>

      <section className={styles.section}>
        <h3 className={styles.subtitle} id="skin-mode-title">
          {t("settings.mouseskin.mode.title")}
        </h3>
        <RadioGroup
          name="cursor-skin-mode"
          layout="horizontal"
          className={styles.modes}
          aria-labelledby="skin-mode-title"
          value={nativeMode === undefined ? "" : nativeMode ? "native" : "overlay"}
          disabled={disabled}
          onChange={(_, d) => void switchMode(d.value === "native")}
        >
          {(["overlay", "native"] as const).map((mode) => (
            <Radio
              key={mode}
              value={mode}
              label={
                <span>
                  {t(`settings.mouseskin.mode.${mode}`)}
                  <span className={styles.modeText}>{t(`settings.mouseskin.mode.${mode}Description`)}</span>
                </span>
              }
            />
          ))}
        </RadioGroup>
      </section>

      <section className={styles.section}>
        <h3 className={styles.subtitle}>{t("settings.mouseskin.displaySettings")}</h3>
        <label id="skin-size-label">{nativeMode ? t("settings.mouseskin.mode.pointerSize") : t("settings.mouseskin.size")}</label>
        <div className={styles.sliderRow} ref={sliderBox} key={String(nativeMode)}>
          <span className={styles.sliderEnd}>0%</span>
          <Slider
            min={0}
            max={100}
            value={sliderValue}
            disabled={noSkin || disabled}
            aria-labelledby="skin-size-label"
            data-testid="skin-size"
            onChange={(_, d) => sizeChanged(d.value)}
            style={{ flex: 1 }}
          />
          <span className={styles.sliderEnd}>100%</span>
        </div>
        {nativeMode === false && (
          <>
            <label id="skin-opacity-label">{t("settings.mouseskin.opacity")}</label>
            <div className={styles.sliderRow}>
              <span className={styles.sliderEnd}>0%</span>
              <Slider
                min={0}
                max={90}
                value={opacity === undefined ? 0 : 100 - opacity}
                disabled={noSkin || updating || opacity === undefined}
                aria-labelledby="skin-opacity-label"
                data-testid="skin-opacity"
                onChange={(_, d) => {
                  const percent = 100 - d.value;
                  setOpacity(percent);
                  setSkinOpacity(percent).catch(log("Could not change the cursor skin opacity"));
                }}
                style={{ flex: 1 }}
              />
              <span className={styles.sliderEnd}>90%</span>
            </div>
          </>
        )}
      </section>

      {nativeMode === false && (
        <div
          className={styles.block}
          data-testid="overlay-block"
          style={
            blockOpen
              ? {
                  gridTemplateRows: "1fr",
                  opacity: 1,
                  transform: "translateY(0)",
                  visibility: "visible",
                }
              : {
                  gridTemplateRows: "0fr",
                  opacity: 0,
                  transform: "translateY(-8px)",
                  visibility: "hidden",
                  transitionDelay: "0s, 0s, 0s, 0.22s",
                }
          }
          aria-hidden={!blockOpen}
        >
          <div className={styles.blockInner}>
            <section className={styles.section}>
              <h3 className={styles.subtitle} id="skin-position-title">
                {t("settings.mouseskin.direction")}
              </h3>
              <RadioGroup
                layout="horizontal"
                aria-labelledby="skin-position-title"
                value={position}
                disabled={noSkin}
                onChange={(_, d) => {
                  const value = d.value as SkinPosition;
                  setSkinPosition(value).catch(log("Could not change the cursor skin position"));
                  setPosition(value);
                }}
              >
                {POSITIONS.map((p) => (
                  <Radio key={p} value={p} label={t(`settings.mouseskin.positions.${p}`)} />
                ))}
              </RadioGroup>
            </section>
            <div className={styles.switchRow}>
              <SwitchCell
                keys="settings.mouseskin.hidePointer"
                checked={hideSystem}
                disabled={noSkin}
                onChange={(v) => {
                  // Stored at once; the pointer follows.
                  setHideSystem(v);
                  afterCommand(setSystemCursorVisible, setVisible, "Could not change the system pointer")(!v);
                }}
              />
              <SwitchCell
                keys="settings.mouseskin.topCursor"
                checked={top}
                disabled={noSkin}
                onChange={afterCommand(
                  setTopCursor,
                  (v) => {
                    setTop(v);
                    setRestartNotice(v);
                  },
                  "Could not change the top-most cursor",
                )}
              />
              <SwitchCell
                keys="settings.mouseskin.clickEffect"
                checked={clickEffect}
                disabled={noSkin}
                onChange={afterCommand(setClickEffect, setClickEffectAtom, "Could not change the click effect")}
              />
            </div>
            <div className={styles.switchRow}>
              <SwitchCell
                keys="settings.basic.threeTap"
                checked={threeTap}
                disabled={noSkin}
                onChange={afterCommand(setSkinThreeTap, setThreeTapAtom, "Could not change the triple click")}
              />
              <SwitchCell
                keys="settings.basic.alwaysVisible"
                checked={alwaysVisible}
                disabled={noSkin}
                onChange={afterCommand(setSkinAlwaysVisible, setAlwaysVisibleAtom, "Could not change always visible")}
              />
            </div>
          </div>
        </div>
      )}

      <section className={styles.section}>
        <h3 className={styles.subtitle}>{nativeMode ? t("settings.mouseskin.mode.pointerSkins") : t("settings.mouseskin.skins")}</h3>
        <div className={styles.grid} data-testid="skin-list">
          {nativeMode ? (
            <>
              {item("default", cursor === null, t("settings.mouseskin.nativePack.default"), <Cursor24Regular />, chooseNone)}
              {item(
                "add",
                false,
                t("settings.mouseskin.nativePack.add"),
                <Add24Regular />,
                () => !disabled && setPackEditor({ mode: "create", pack: null, draft: null }),
              )}
              {packs.map((p) =>
                item(
                  p.id,
                  cursor === p.id,
                  p.builtin ? t(p.name) : p.name,
                  <PackThumbnail pack={p} className={p.builtin ? styles.thumb : styles.packThumb} />,
                  () => choosePack(p),
                  p.builtin
                    ? undefined
                    : editButton(
                        t("settings.mouseskin.nativePack.editPack", {
                          name: p.name,
                        }),
                        () => void editPack(p),
                      ),
                ),
              )}
            </>
          ) : (
            <>
              {item("none", cursor === null, t("settings.mouseskin.none"), <Prohibited24Regular />, chooseNone)}
              {item("upload", false, t("settings.mouseskin.upload.title"), <Add24Regular />, openUpload)}
              {userSkins.map((s) =>
                item(
                  s.id,
                  cursor === s.id,
                  s.name.slice(0, 8),
                  <img src={s.thumbnail} alt="" className={styles.thumb} />,
                  () => chooseUser(s.id),
                  editButton(t("settings.mouseskin.edit.tooltip"), () => void editUserSkin(s.id)),
                ),
              )}
              {BUILTIN_SKINS.map((s) =>
                item(s.id, cursor === s.id, t(s.name), <img src={s.thumbnail} alt="" className={styles.thumb} />, () => chooseBuiltin(s)),
              )}
            </>
          )}
        </div>
      </section>

      <UserSkinEditor
        editor={editor}
        point={point}
        setPoint={setPoint}
        onClose={() => setEditor({ open: false, id: null, record: null })}
        onSave={saveEditor}
        onDelete={() => setConfirmDelete(editor.id)}
        toastError={(text) => toast(text, "error")}
      >
        {/* Inside the editor, so answering the question does not close the editor. */}
        <ConfirmDialog
          open={confirmDelete !== null}
          title={t("settings.mouseskin.confirmDelete")}
          text={t("settings.mouseskin.deleteWarning")}
          onCancel={() => setConfirmDelete(null)}
          onConfirm={() => void confirmUserDelete()}
          testId="user-skin-delete"
        />
      </UserSkinEditor>

      <ConfirmDialog
        open={restartNotice !== null}
        alert
        maxWidth={400}
        title={t("common.notice")}
        text={t("settings.mouseskin.topCursor.restartNotice", {
          action: t(restartNotice ? "common.enable" : "common.disable"),
        })}
        onCancel={() => setRestartNotice(null)}
        onConfirm={() => void invoke("plugin:process|restart" as never).catch(log("Could not restart"))}
        testId="restart-notice"
      />

      {packEditor && (
        <PackEditor
          mode={packEditor.mode}
          pack={packEditor.pack}
          draft={packEditor.draft}
          applied={packEditor.pack !== null && cursor === packEditor.pack.id}
          onClose={() => setPackEditor(null)}
          onSave={savePack}
          onDelete={async () => {
            if (packEditor.pack) await deletePack(packEditor.pack);
          }}
        />
      )}
    </div>
  );
}

/**
 * A pack's preview is a file on disk, which no webview loads from its path: its bytes are read
 * through the fs plug-in. Read again for each pack record, so a re-saved pack shows its new preview.
 */
function PackThumbnail({ pack, className }: { pack: NativePack; className: string }) {
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    setUrl(null);
    localImageUrl(pack.thumbnail)
      .then((u) => alive && setUrl(u))
      .catch(log("Could not read the pointer skin preview"));
    return () => {
      alive = false;
    };
  }, [pack]);
  return url ? <img src={url} alt="" className={className} data-testid="pack-thumbnail" /> : <span className={className} />;
}

function SwitchCell(props: { keys: string; checked: boolean; disabled: boolean; onChange: (v: boolean) => void }) {
  const styles = useStyles();
  const { t } = useTranslation();
  return (
    <div className={styles.switchCell}>
      <Switch label={t(`${props.keys}.title`)} checked={props.checked} disabled={props.disabled} onChange={(_, d) => props.onChange(d.checked)} />
      <span className={styles.hint}>{t(`${props.keys}.info`)}</span>
    </div>
  );
}
