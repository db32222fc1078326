// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { notesHtml } from "./notes";

describe("notesHtml", () => {
  it("is empty without notes", () => {
    expect(notesHtml(undefined)).toBe("");
    expect(notesHtml(null)).toBe("");
    expect(notesHtml("")).toBe("");
  });

  it("renders GitHub-flavoured Markdown and keeps a single line break as text", () => {
    const html = notesHtml("# Fixes\n\n- one\n- ~~two~~\n\nfirst line\nsecond line\n\n| a | b |\n|---|---|\n| 1 | 2 |");
    expect(html).toContain("<h1>Fixes</h1>");
    expect(html).toContain("<li><del>two</del></li>");
    expect(html).toContain("<p>first line\nsecond line</p>");
    expect(html).not.toContain("<br>");
    expect(html).toContain("<td>1</td>");
  });

  it.each([
    ["a script element", "Before<script>alert(1)</script>after", ["<script", "alert(1)"]],
    ["an onclick attribute", '<p onclick="alert(1)">text</p>', ["onclick"]],
    ["an image that runs code on error", '<img src="x" onerror="alert(1)">', ["<img", "onerror"]],
    ["a javascript: link", "[go](javascript:alert(1))", ["javascript:"]],
    ["a frame", '<iframe src="https://example.com"></iframe>', ["<iframe"]],
    ["a style element", "<style>body{display:none}</style>", ["<style"]],
  ])("drops %s", (_, markdown, absent) => {
    const html = notesHtml(markdown);
    for (const text of absent) expect(html).not.toContain(text);
  });

  it("keeps web links", () => {
    expect(notesHtml("[site](https://example.com/notes)")).toContain('<a href="https://example.com/notes">site</a>');
  });
});
