import { Button, Field, Input, makeStyles, mergeClasses, Radio, RadioGroup, Select, Tooltip } from "@fluentui/react-components";
import { useAtomValue } from "jotai";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { i18nAtom } from "../../state/atoms";
import { buildBookmark, changeType, chooseFunction, pickedPath, pickLocalFile, saveFailedText, withFileIcon, type Draft, type DraftErrors } from "./draft";
import { BOOKMARK_FUNCTIONS, FUNCTION_GROUPS } from "./functions";
import { BuiltinIcon } from "./icons";
import { BUILTIN_ICON_LABELS, BUILTIN_ICON_STYLES, type Bookmark, type BookmarkType } from "./records";

const P = "settings.floatingBall.bookmark.";

const useStyles = makeStyles({
  form: { display: "flex", flexDirection: "column", gap: "16px" },
  row: { display: "flex", gap: "8px", alignItems: "center" },
  grow: { flexGrow: 1 },
  icons: { display: "grid", gridTemplateColumns: "repeat(6, 40px)", gap: "8px" },
  icon: { width: "40px", height: "40px", minWidth: "40px", padding: 0, borderRadius: "50%" },
  chosen: { outline: "2px solid #E3AF86" },
  buttons: { display: "flex", justifyContent: "flex-end", gap: "8px" },
});

type Props = {
  initial: Draft;
  /** Which types are offered (the tutorial's form offers website and local only). */
  types?: readonly BookmarkType[];
  iconPicker?: boolean;
  /** Stores the record; rejects when the store refused it. */
  onSave: (bookmark: Bookmark) => Promise<void>;
  onCancel: () => void;
  onDelete?: () => void;
  saveClassName?: string;
};

/** The fields and buttons of the bookmark dialog. */
export function BookmarkForm({ initial, types = ["website", "local", "function"], iconPicker = true, onSave, onCancel, onDelete, saveClassName }: Props) {
  const styles = useStyles();
  const { t } = useTranslation();
  const language = useAtomValue(i18nAtom);
  const [draft, setDraft] = useState<Draft>(initial);
  const [errors, setErrors] = useState<DraftErrors>({});
  const [saving, setSaving] = useState(false);

  const edit = (next: Draft, clearErrors = false) => {
    setDraft(next);
    if (clearErrors) setErrors({});
  };

  const browse = async () => {
    try {
      const path = await pickLocalFile();
      if (path) edit(pickedPath(draft, path));
    } catch (e) {
      console.error("Could not open the file dialog", e);
    }
  };

  const save = async () => {
    const built = buildBookmark(draft, t);
    if ("errors" in built) {
      setErrors(built.errors);
      return;
    }
    setErrors({});
    setSaving(true);
    try {
      await onSave(await withFileIcon(built.bookmark));
    } catch (e) {
      console.error("Could not save the bookmark", e);
      setErrors({ value: saveFailedText(language) });
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className={styles.form} data-testid="bookmark-form">
      <RadioGroup layout="horizontal" value={draft.type} onChange={(_, d) => edit(changeType(draft, d.value as BookmarkType, t), true)} aria-label={t(P + "type")}>
        {types.map((type) => (
          <Radio key={type} value={type} label={t(P + type)} />
        ))}
      </RadioGroup>
      <Field validationMessage={errors.value} validationState={errors.value ? "error" : "none"}>
        {draft.type === "website" ? (
          <Input value={draft.value} placeholder={t(P + "urlPlaceholder")} onChange={(_, d) => edit({ ...draft, value: d.value })} data-testid="bookmark-value" />
        ) : draft.type === "local" ? (
          <div className={styles.row}>
            <Input className={styles.grow} value={draft.value} placeholder={t(P + "localPlaceholder")} onChange={(_, d) => edit({ ...draft, value: d.value })} data-testid="bookmark-value" />
            <Button onClick={() => void browse()} data-testid="bookmark-browse">
              {t(P + "browseButton")}
            </Button>
          </div>
        ) : (
          <Select value={draft.value} onChange={(_, d) => edit(chooseFunction(draft, d.value, t))} data-testid="bookmark-function">
            {FUNCTION_GROUPS.map((g) => (
              <optgroup key={g.kind} label={t(g.labelKey)}>
                {BOOKMARK_FUNCTIONS.filter((f) => f.kind === g.kind).map((f) => (
                  <option key={f.id} value={f.id}>
                    {t(f.labelKey)}
                  </option>
                ))}
              </optgroup>
            ))}
          </Select>
        )}
      </Field>
      <Field label={t(P + "titleLabel")} validationMessage={errors.title} validationState={errors.title ? "error" : "none"}>
        <Input value={draft.title} placeholder={t(P + "titlePlaceholder")} onChange={(_, d) => edit({ ...draft, title: d.value })} data-testid="bookmark-title" />
      </Field>
      {iconPicker && draft.type !== "function" ? (
        <Field label={t(P + "iconLabel")}>
          <div className={styles.row}>
            <div className={styles.icons}>
              {BUILTIN_ICON_STYLES.map((style) => (
                <Tooltip key={style} content={language === "zh" ? BUILTIN_ICON_LABELS[style].zh : BUILTIN_ICON_LABELS[style].en} relationship="label">
                  <Button
                    className={mergeClasses(styles.icon, draft.iconStyle === style && styles.chosen)}
                    aria-pressed={draft.iconStyle === style}
                    data-testid={`icon-style-${style}`}
                    onClick={() => edit({ ...draft, iconStyle: style })}
                    icon={<BuiltinIcon style={style} size={24} />}
                  />
                </Tooltip>
              ))}
            </div>
            <Button appearance={draft.iconStyle === "auto" ? "primary" : "secondary"} aria-pressed={draft.iconStyle === "auto"} onClick={() => edit({ ...draft, iconStyle: "auto" })} data-testid="icon-style-auto">
              {t(P + "autoFetch")}
            </Button>
          </div>
        </Field>
      ) : null}
      <div className={styles.buttons}>
        {onDelete && draft.id ? (
          <Button onClick={onDelete} data-testid="bookmark-delete">
            {t(P + "delete")}
          </Button>
        ) : (
          <Button onClick={onCancel} data-testid="bookmark-cancel">
            {t(P + "cancel")}
          </Button>
        )}
        <Button appearance="primary" disabled={saving} onClick={() => void save()} className={saveClassName} data-testid="bookmark-save">
          {t(P + "confirm")}
        </Button>
      </div>
    </div>
  );
}
