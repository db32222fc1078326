import { Button, FluentProvider, makeStyles, mergeClasses, Tooltip } from "@fluentui/react-components";
import { Dismiss24Regular, Subtract24Regular } from "@fluentui/react-icons";
import { Link, Outlet, useLocation, useNavigate } from "@tanstack/react-router";
import { useAtomValue } from "jotai";
import { useEffect, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import { powerpointSeenAtom } from "../../state/featureNotices";
import { lightTheme } from "../../theme/themes";
import { closeWindow, DRAG_REGION_ATTRIBUTE, minimizeWindow, pressStartsDrag, startWindowDrag } from "./drag";
import { FeatureNoticeDot } from "./FeatureNoticeDot";
import { Logo } from "./icons";
import { isActiveRoute, NAVIGATE_KEY, takeHandOverRoute } from "./navigation";
import { sections } from "./sections";
import { SettingsToaster } from "./toaster";
import { TutorialDialogSlot } from "./TutorialDialogSlot";
import { WindowFrame } from "./WindowFrame";

const drag = { [DRAG_REGION_ATTRIBUTE]: "" };

const useStyles = makeStyles({
  row: { display: "flex", width: "100%", height: "100%", userSelect: "none" },
  sidebar: {
    width: "252px",
    minWidth: "220px",
    flex: "none",
    height: "100%",
    boxSizing: "border-box",
    overflowY: "auto",
    scrollbarWidth: "none",
    "::-webkit-scrollbar": { display: "none" },
    borderRight: "4px solid #fafafa",
    paddingBottom: "16px",
  },
  logo: { padding: "36px 0 20px 32px" },
  link: {
    position: "relative",
    display: "flex",
    alignItems: "center",
    gap: "8px",
    minHeight: "44px",
    marginTop: "6px",
    padding: "0 12px 0 24px",
    fontSize: "16px",
    fontWeight: 500,
    color: "#B0B0B0",
    textDecorationLine: "none",
    ":hover": { background: "#E3AF861A" },
  },
  activeLink: {
    color: "#222222",
    background: "#E3AF861A",
    "::after": {
      content: '""',
      position: "absolute",
      right: 0,
      top: 0,
      bottom: 0,
      width: "6px",
      borderRadius: "10px",
      background: "#E3AF86",
    },
  },
  label: { overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", position: "relative" },
  linkDot: { alignSelf: "flex-start", marginTop: "12px", flex: "none" },
  body: { flex: 1, minWidth: 0, display: "flex", flexDirection: "column", height: "100%" },
  header: { minHeight: "88px", flex: "none", display: "flex", alignItems: "center", justifyContent: "flex-end" },
  spacer: { width: "48px", flex: "none" },
  controls: { display: "flex", gap: "24px" },
  content: {
    flex: 1,
    minHeight: 0,
    overflow: "auto",
    scrollbarWidth: "none",
    "::-webkit-scrollbar": { display: "none" },
    padding: "0 clamp(20px, 3vw, 48px) 40px",
  },
});

/** Follows the route another window stored for this one: at mount, on focus and on the storage event. */
function useNavigationHandOver() {
  const navigate = useNavigate();
  useEffect(() => {
    const follow = () => {
      const route = takeHandOverRoute(localStorage);
      if (route) void navigate({ to: route as never });
    };
    const onStorage = (e: StorageEvent) => {
      if (e.key === NAVIGATE_KEY && e.newValue) follow();
    };
    follow();
    window.addEventListener("focus", follow);
    window.addEventListener("storage", onStorage);
    return () => {
      window.removeEventListener("focus", follow);
      window.removeEventListener("storage", onStorage);
    };
  }, [navigate]);
}

function primary(e: MouseEvent) {
  return e.button === 0;
}

export function SettingsShell() {
  const styles = useStyles();
  const { t } = useTranslation();
  const { pathname } = useLocation();
  const powerpointSeen = useAtomValue(powerpointSeenAtom);
  useNavigationHandOver();

  return (
    <WindowFrame borderRadius={12}>
      <FluentProvider theme={lightTheme} style={{ height: "100%", background: "transparent" }}>
        <div className={styles.row}>
          <aside className={styles.sidebar}>
            <div
              className={styles.logo}
              data-testid="settings-logo-area"
              {...drag}
              onMouseDown={(e) => {
                if (primary(e)) startWindowDrag();
              }}
            >
              <Logo width={160} height={36} />
            </div>
            <nav>
              {sections.map(({ labelKey, to, Icon }) => {
                const active = isActiveRoute(to, pathname);
                return (
                  <Link
                    key={to}
                    to={to}
                    className={mergeClasses(styles.link, active && styles.activeLink)}
                    aria-current={active ? "page" : undefined}
                  >
                    <Icon active={active} />
                    <span className={styles.label}>{t(labelKey)}</span>
                    {to === "/settings/features" && !powerpointSeen && <FeatureNoticeDot className={styles.linkDot} />}
                  </Link>
                );
              })}
            </nav>
          </aside>
          <div className={styles.body}>
            <header
              className={styles.header}
              data-testid="settings-header"
              {...drag}
              onMouseDown={(e) => {
                if (primary(e) && pressStartsDrag(e.target as Element)) startWindowDrag();
              }}
            >
              <div className={styles.spacer} />
              <div className={styles.controls} data-no-window-drag="">
                <Tooltip content={t("common.minimize")} relationship="label" withArrow>
                  <Button appearance="transparent" icon={<Subtract24Regular />} onClick={minimizeWindow} data-no-window-drag="" />
                </Tooltip>
                <Tooltip content={t("common.close")} relationship="label" withArrow>
                  <Button appearance="transparent" icon={<Dismiss24Regular />} onClick={closeWindow} data-no-window-drag="" />
                </Tooltip>
              </div>
              <div className={styles.spacer} />
            </header>
            <main className={styles.content} data-testid="settings-content">
              <Outlet />
            </main>
          </div>
        </div>
        <SettingsToaster />
        <TutorialDialogSlot />
      </FluentProvider>
    </WindowFrame>
  );
}
