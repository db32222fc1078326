import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { App } from "./App";

describe("App", () => {
  it("names the product and the version of the package", () => {
    const html = renderToStaticMarkup(<App />);
    expect(html).toContain("<h1>Tamberlo</h1>");
    expect(html).toContain('data-testid="version">2.5.5<');
  });
});
