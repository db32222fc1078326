import { Outlet } from "@tanstack/react-router";
import { useAtom } from "jotai";
import { useTranslation } from "react-i18next";
import { powerpointSeenAtom } from "../../state/featureNotices";
import { featureTabs, floatingBallTabs } from "./sections";
import { SettingsSubTabs } from "./SettingsSubTabs";

/** The features section: its tab strip, then the chosen tool's settings. */
export function FeaturesSection() {
  const { t } = useTranslation();
  const [powerpointSeen, setPowerpointSeen] = useAtom(powerpointSeenAtom);
  const items = featureTabs.map((segment) => ({
    to: `/settings/features/${segment}`,
    title: t(`settings.features.${segment}`),
    showNotice: segment === "powerpoint" && !powerpointSeen,
    // Only this click marks the new presentation feature as seen.
    onClick: segment === "powerpoint" ? () => setPowerpointSeen(true) : undefined,
  }));
  return (
    <>
      <SettingsSubTabs items={items} />
      <Outlet />
    </>
  );
}

/** The floating-ball section: its tab strip, then the chosen sub-page. */
export function FloatingBallSection() {
  const { t } = useTranslation();
  const items = floatingBallTabs.map(({ segment, labelKey }) => ({
    to: `/settings/floatingball/${segment}`,
    title: t(`settings.floatingBall.tabs.${labelKey}`),
    showNotice: false,
  }));
  return (
    <>
      <SettingsSubTabs items={items} />
      <Outlet />
    </>
  );
}
