import { FluentProvider, makeStyles } from "@fluentui/react-components";
import type { ReactNode } from "react";
import { lightTheme } from "../../theme/themes";
import { DRAG_REGION_ATTRIBUTE, startWindowDrag } from "./drag";
import { Logo } from "./icons";
import { WindowFrame } from "./WindowFrame";

/** The parts the small shell windows (hotkey conflict, update) share. */
export const useDialogStyles = makeStyles({
  page: { height: "100%", display: "flex", flexDirection: "column", fontSize: "16px", userSelect: "none" },
  header: {
    marginTop: "36px",
    display: "flex",
    flexDirection: "column",
    alignItems: "center",
    gap: "12px",
    // The header lets the pointer through to the background, which moves the window.
    pointerEvents: "none",
  },
  title: { margin: 0, fontSize: "20px", fontWeight: 500, color: "#222222" },
  content: { flex: 1, minHeight: 0, overflowY: "auto", marginTop: "12px", padding: "12px 24px", color: "#444" },
  button: { height: "64px", borderRadius: 0, fontSize: "20px", fontWeight: 500, maxWidth: "none" },
  accent: {
    background: "#E3AF86",
    color: "#503A2A",
    ":hover": { background: "#DDA276", color: "#503A2A" },
    ":hover:active": { background: "#D2976D", color: "#503A2A" },
  },
});

/**
 * A rounded, light, borderless window page: the logo and a heading at the top, then the page's
 * own parts. Only the bare background moves the window, never the content or the controls.
 */
export function DialogPage({ testId, heading, children }: { testId: string; heading: ReactNode; children: ReactNode }) {
  const styles = useDialogStyles();
  return (
    <WindowFrame borderRadius={24}>
      <FluentProvider theme={lightTheme} style={{ height: "100%", background: "transparent" }}>
        <div
          className={styles.page}
          data-testid={testId}
          {...{ [DRAG_REGION_ATTRIBUTE]: "" }}
          onMouseDown={(e) => {
            if (e.button === 0 && e.target === e.currentTarget) startWindowDrag();
          }}
        >
          <div className={styles.header}>
            <Logo width={211} height={48} />
            {heading}
          </div>
          {children}
        </div>
      </FluentProvider>
    </WindowFrame>
  );
}
