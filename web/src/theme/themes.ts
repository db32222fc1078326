import { createDarkTheme, createLightTheme, webLightTheme, type BrandVariants, type Theme } from "@fluentui/react-components";

export const brandRamp: BrandVariants = {
  10: "#050300",
  20: "#221600",
  30: "#372300",
  40: "#482D00",
  50: "#583800",
  60: "#694300",
  70: "#7A4F00",
  80: "#8C5B00",
  90: "#9E6700",
  100: "#B07400",
  110: "#C38100",
  120: "#D68E00",
  130: "#E99B00",
  140: "#FDA900",
  150: "#FFBD5F",
  160: "#FFD297",
};

const fontFamilyBase = `'Microsoft YaHei', ${webLightTheme.fontFamilyBase}`;

export const lightTheme: Theme = { ...createLightTheme(brandRamp), fontFamilyBase };

export const darkTheme: Theme = {
  ...createDarkTheme(brandRamp),
  colorBrandForeground1: brandRamp[110],
  colorBrandForeground2: brandRamp[120],
  fontFamilyBase,
};
