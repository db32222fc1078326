import { FluentProvider, Text, Title3 } from "@fluentui/react-components";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { lightTheme } from "../theme/themes";

/** Stands in for a page that later work delivers; it shows nothing of the page itself. */
export function NotBuilt({ titleKey, title, children }: { titleKey?: string; title?: string; children?: ReactNode }) {
  const { t } = useTranslation();
  return (
    <FluentProvider theme={lightTheme} style={{ background: "transparent", padding: 12 }}>
      <Title3 as="h1" data-testid="page-title">
        {titleKey ? t(titleKey) : title}
      </Title3>
      <Text as="p" block data-testid="not-built">
        此页面尚未实现 · This page is not built yet
      </Text>
      {children}
    </FluentProvider>
  );
}
