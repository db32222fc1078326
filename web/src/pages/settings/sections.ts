import { AboutIcon, FeaturesIcon, FloatingBallIcon, GeneralIcon, HotkeyIcon, SkinIcon } from "./icons";

/** The sidebar's sections, top to bottom. */
export const sections = [
  { labelKey: "settings.basic.title", to: "/settings/basic", Icon: GeneralIcon },
  { labelKey: "settings.skin", to: "/settings/mouseskin", Icon: SkinIcon },
  { labelKey: "settings.features.title", to: "/settings/features", Icon: FeaturesIcon },
  { labelKey: "settings.floatingBall.title", to: "/settings/floatingball", Icon: FloatingBallIcon },
  { labelKey: "settings.hotkey.title", to: "/settings/hotkey", Icon: HotkeyIcon },
  { labelKey: "settings.about.title", to: "/settings/about", Icon: AboutIcon },
] as const;

/** The features section's tabs, left to right: route segment and label key under `settings.features.`. */
export const featureTabs = ["screenshot", "magnifier", "spotlight", "whiteboard", "countdown", "canvas", "powerpoint"] as const;

/** The floating-ball section's tabs: route segment and label key under `settings.floatingBall.tabs.`. */
export const floatingBallTabs = [
  { segment: "general", labelKey: "general" },
  { segment: "bookmark", labelKey: "bookmark" },
  { segment: "brush-tool", labelKey: "brushTool" },
] as const;
