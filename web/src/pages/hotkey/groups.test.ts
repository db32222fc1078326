import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import type { TFunction } from "i18next";
import { describe, expect, it } from "vitest";
import { createTranslator } from "../../i18n";
import { hotkeyGroups, isPair, type HotkeyRow } from "./groups";

const rowsOf = (t: TFunction): HotkeyRow[] => hotkeyGroups(t).flatMap((g) => g.hotkeys.flatMap((item) => (isPair(item) ? [...item] : [item])));

// The native default table is the list of every stored hotkey; the page must offer each once.
const nativeDefaults = (): string[] => {
  const source = readFileSync(fileURLToPath(new URL("../../../../desktop/hotkey/store.cpp", import.meta.url)), "utf8");
  return [...source.matchAll(/\{"(hotkey_[a-z_]+)",/g)].map((m) => m[1]!);
};

describe("hotkey groups", () => {
  it("offer every stored hotkey exactly once, plus the fixed Exit row", () => {
    const rows = rowsOf(((k: string) => k) as TFunction);
    const editable = rows.filter((r) => !r.readonly).map((r) => r.name);
    expect(nativeDefaults()).toHaveLength(38);
    expect([...editable].sort()).toEqual([...nativeDefaults()].sort());
    expect(rows.filter((r) => r.readonly)).toEqual([{ name: "hotkey_exit", title: "settings.hotkey.hotkeys.exit", value: "ESC", readonly: true }]);
  });

  it("allow a single key on the colour and line rows only", () => {
    const groups = hotkeyGroups(((k: string) => k) as TFunction);
    const single = groups.map((g) => [g.id, g.hotkeys.flatMap((i) => (isPair(i) ? [...i] : [i])).filter((r) => r.singleKey).length]);
    expect(single).toEqual([["toolbar", 0], ["toolbar-action", 0], ["toolbar-color", 10], ["tools", 0], ["cursor", 0], ["screenshot", 0]]);
  });

  it.each(["en", "zh"])("have a translated title for every row and tab in %s", async (lang) => {
    const t = await createTranslator().changeLanguage(lang);
    const groups = hotkeyGroups(t);
    const keys = [...groups.map((g) => g.name), ...rowsOf(t).map((r) => r.title)];
    expect(keys.filter((text) => /^[a-z]+(\.[a-zA-Z]+)+$/.test(text))).toEqual([]);
  });
});
