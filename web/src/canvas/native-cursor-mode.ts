import { useEffect, useState } from "react";
import { Store } from "../shell/store";

/**
 * Whether the skin replaces the Windows cursors, from the cursor program's store file, kept up to
 * date; undefined until read.
 */
export function useNativeCursorMode(): boolean | undefined {
  const [nativeMode, setNativeMode] = useState<boolean | undefined>(undefined);
  useEffect(() => {
    let stop = () => {};
    let gone = false;
    Store.load("cursor.json").then(
      async (store) => {
        const value = await store.get("native_cursor_mode");
        if (gone) return;
        setNativeMode(value === true);
        stop = store.onKeyChange("native_cursor_mode", (v) => setNativeMode(v === true));
      },
      (e) => console.warn("cursor.json could not be read", e),
    );
    return () => {
      gone = true;
      stop();
    };
  }, []);
  return nativeMode;
}
