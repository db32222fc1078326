import { createRouter, RouterProvider } from "@tanstack/react-router";
import { Provider, useAtomValue, useStore } from "jotai";
import { useEffect } from "react";
import { changeLanguage } from "./i18n";
import { routeTree } from "./routeTree.gen";
import { checkNativeModeSelection, startMagnifierListener } from "./shell/cursor-side";
import { i18nAtom } from "./state/atoms";

export const router = createRouter({ routeTree, defaultPreload: false });

declare module "@tanstack/react-router" {
  interface Register {
    router: typeof router;
  }
}

/** What every page runs once it has rendered, in this order. */
function PageServices() {
  const store = useStore();
  const language = useAtomValue(i18nAtom);

  useEffect(() => {
    void changeLanguage(typeof language === "string" ? language : "zh");
  }, [language]);

  useEffect(() => startMagnifierListener(store), [store]);

  useEffect(() => {
    checkNativeModeSelection(store).catch((e) => console.error("Could not check the skin for the system cursor mode", e));
  }, [store]);

  return null;
}

export function App() {
  return (
    <Provider>
      <PageServices />
      <RouterProvider router={router} />
    </Provider>
  );
}
