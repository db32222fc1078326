import { useEffect, useState } from "react";
import { BookmarkForm } from "./BookmarkForm";
import { newWebsiteDraft } from "./draft";
import { activeScheme, readConfig, withValidActive, writeConfig, type BookmarkSchemeConfig } from "./records";
import { putBookmark } from "./schemes";

/**
 * The tutorial's quick way to add one website or local bookmark to the active scheme: the
 * bookmark form at once, without the icon picker. `onAdded` follows a successful save,
 * `onClose` a cancel or a save.
 */
export function QuickAddBookmarkForm({ onAdded, onClose }: { onAdded?: () => void; onClose?: () => void }) {
  const [cfg, setCfg] = useState<BookmarkSchemeConfig | null>(null);
  const [round, setRound] = useState(0);

  useEffect(() => {
    let alive = true;
    readConfig().then(
      (read) => alive && setCfg(withValidActive(read)),
      (e) => console.error("Could not read the bookmarks", e),
    );
    return () => {
      alive = false;
    };
  }, [round]);

  if (!cfg) return <div className="ob-bookmark-dialog" data-loading="true" />;
  const scheme = activeScheme(cfg);

  return (
    <div className="ob-bookmark-dialog" data-testid="quick-add-bookmark">
      <BookmarkForm
        key={round}
        initial={newWebsiteDraft()}
        types={["website", "local"]}
        iconPicker={false}
        saveClassName="ob-bookmark-save"
        onCancel={() => onClose?.()}
        onSave={async (bookmark) => {
          // Read again: the settings page or another form may have changed the schemes meanwhile.
          const current = withValidActive(await readConfig());
          const target = activeScheme(current)?.id ?? scheme?.id;
          if (!target) throw new Error("no bookmark scheme");
          await writeConfig(putBookmark(current, target, bookmark));
          onAdded?.();
          onClose?.();
          setRound((r) => r + 1);
        }}
      />
    </div>
  );
}
