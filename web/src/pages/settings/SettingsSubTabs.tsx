import { makeStyles, mergeClasses } from "@fluentui/react-components";
import { Link, useLocation } from "@tanstack/react-router";
import { FeatureNoticeDot } from "./FeatureNoticeDot";
import { isActiveRoute } from "./navigation";

export type SubTabItem = { to: string; title: string; showNotice: boolean; onClick?: () => void };

const useStyles = makeStyles({
  strip: {
    position: "sticky",
    top: 0,
    zIndex: 10,
    background: "#fff",
    display: "flex",
    flexWrap: "wrap",
    alignItems: "flex-end",
    columnGap: "32px",
    rowGap: "20px",
    paddingBottom: "24px",
    marginBottom: "48px",
    borderBottom: "2px solid #FAFAFA",
  },
  tab: {
    position: "relative",
    fontSize: "14px",
    fontWeight: 500,
    lineHeight: "24px",
    whiteSpace: "nowrap",
    color: "#B0B0B0",
    textDecorationLine: "none",
    ":hover": { color: "#222222" },
  },
  active: {
    color: "#222222",
    "::after": {
      content: '""',
      position: "absolute",
      left: "20%",
      width: "60%",
      bottom: "-16px",
      height: "4px",
      borderRadius: "10px",
      background: "#E3AF86",
    },
  },
  dot: { position: "absolute", top: 0, right: "-10px" },
});

/** The sticky strip of a section's tabs. Switching tabs replaces the history entry instead of adding one. */
export function SettingsSubTabs({ items }: { items: readonly SubTabItem[] }) {
  const styles = useStyles();
  const { pathname } = useLocation();
  return (
    <nav className={styles.strip} data-testid="settings-sub-tabs">
      {items.map((item) => {
        const active = isActiveRoute(item.to, pathname);
        return (
          <Link
            key={item.to}
            to={item.to}
            replace
            onClick={item.onClick}
            className={mergeClasses(styles.tab, active && styles.active)}
            aria-current={active ? "page" : undefined}
          >
            {item.title}
            {item.showNotice && <FeatureNoticeDot className={styles.dot} />}
          </Link>
        );
      })}
    </nav>
  );
}
