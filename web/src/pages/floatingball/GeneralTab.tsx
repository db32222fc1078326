import { makeStyles, Radio, RadioGroup, Slider, Switch } from "@fluentui/react-components";
import { useAtomValue, useStore } from "jotai";
import { useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { i18nAtom, toolbarAutoExpandAtom, toolbarDirectionAtom, toolbarLayoutAtom, toolbarProtectedAtom, toolbarVisibleAtom } from "../../state/atoms";
import { layoutOf, type ToolbarDirection, type ToolbarLayout } from "../../state/toolbar/toolbar-store";
import { changeAutoExpand, changeBallSize, changeDirection, changeHidden, changeLayout, changeProtected, layoutAndSizeTexts, loadGeneral } from "./general";

const P = "settings.floatingBall.";

const useStyles = makeStyles({
  page: { display: "flex", flexDirection: "column", gap: "48px" },
  section: { display: "flex", flexDirection: "column", gap: "12px", alignItems: "flex-start" },
  title: { fontSize: "20px", fontWeight: 700, margin: 0 },
  desc: { color: "#B0B0B0", margin: 0, fontSize: "14px" },
  slider: { display: "flex", alignItems: "center", gap: "12px", width: "100%", maxWidth: "300px" },
  grow: { flexGrow: 1 },
});

function Section({ title, desc, id, children }: { title: string; desc?: string; id: string; children: ReactNode }) {
  const styles = useStyles();
  return (
    <section className={styles.section} data-testid={`fb-${id}`}>
      <h2 className={styles.title} id={`fb-${id}-title`}>
        {title}
      </h2>
      {desc ? <p className={styles.desc}>{desc}</p> : null}
      {children}
    </section>
  );
}

/** The ball's appearance and behaviour. */
export function GeneralTab() {
  const styles = useStyles();
  const { t } = useTranslation();
  const store = useStore();
  const visible = useAtomValue(toolbarVisibleAtom);
  const isProtected = useAtomValue(toolbarProtectedAtom);
  const direction = useAtomValue(toolbarDirectionAtom);
  const layout = layoutOf(useAtomValue(toolbarLayoutAtom));
  const autoExpand = useAtomValue(toolbarAutoExpandAtom);
  const words = layoutAndSizeTexts(useAtomValue(i18nAtom));
  const [ballSize, setBallSize] = useState(80);

  useEffect(() => {
    let alive = true;
    void loadGeneral(store).then((size) => alive && size !== undefined && setBallSize(size));
    return () => {
      alive = false;
    };
  }, [store]);

  return (
    <div className={styles.page} data-testid="floatingball-general">
      <Section id="hide" title={t(P + "hide")}>
        <Switch checked={visible === false} onChange={(_, d) => void changeHidden(store, d.checked)} aria-labelledby="fb-hide-title" />
      </Section>
      <Section id="invisible" title={t(P + "invisible.title")} desc={t(P + "invisible.desc")}>
        <Switch checked={isProtected === true} onChange={(_, d) => void changeProtected(store, d.checked)} aria-labelledby="fb-invisible-title" />
      </Section>
      <Section id="direction" title={t(P + "direction")}>
        <RadioGroup layout="horizontal" value={direction} onChange={(_, d) => void changeDirection(store, d.value as ToolbarDirection)} aria-labelledby="fb-direction-title">
          <Radio value="horizontal" label={t(P + "horizontal")} />
          <Radio value="vertical" label={t(P + "vertical")} />
        </RadioGroup>
      </Section>
      <Section id="layout" title={words.layout}>
        <RadioGroup layout="horizontal" value={layout} onChange={(_, d) => void changeLayout(store, d.value as ToolbarLayout)} aria-labelledby="fb-layout-title">
          <Radio value="single-line" label={words.singleLine} />
          <Radio value="double-line" label={words.doubleLine} />
        </RadioGroup>
      </Section>
      <Section id="size" title={words.ballSize}>
        <div className={styles.slider}>
          <span>{words.small}</span>
          <Slider
            className={styles.grow}
            min={55}
            max={100}
            step={1}
            value={ballSize}
            onChange={(_, d) => void changeBallSize(d.value, setBallSize)}
            aria-labelledby="fb-size-title"
            data-testid="fb-ball-size"
          />
          <span>{words.large}</span>
        </div>
      </Section>
      <Section id="auto-expand" title={t(P + "autoExpand.title")} desc={t(P + "autoExpand.desc")}>
        <Switch checked={autoExpand !== false} onChange={(_, d) => void changeAutoExpand(store, d.checked)} aria-labelledby="fb-auto-expand-title" />
      </Section>
    </div>
  );
}
