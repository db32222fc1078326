import DOMPurify from "dompurify";
import { Marked } from "marked";

// GitHub-flavoured Markdown; a single line break stays a break of the text, not a <br>.
const markdown = new Marked({ gfm: true, breaks: false, async: false });

// The release notes come from the network: only text markup, lists, tables, code and links
// survive, without any attribute that runs or loads something.
const ALLOWED_TAGS = [
  "a", "b", "blockquote", "br", "code", "del", "em", "h1", "h2", "h3", "h4", "h5", "h6", "hr", "i",
  "li", "ol", "p", "pre", "s", "strong", "sub", "sup", "table", "tbody", "td", "th", "thead", "tr", "ul",
];
const ALLOWED_ATTR = ["href", "title", "align"];

/** The release notes as HTML that is safe to place in the page; empty when there are none. */
export function notesHtml(body: string | null | undefined): string {
  if (!body) return "";
  const html = markdown.parse(body) as string;
  return DOMPurify.sanitize(html, {
    ALLOWED_TAGS,
    ALLOWED_ATTR,
    ALLOWED_URI_REGEXP: /^(?:https?:|mailto:|#)/i,
  });
}
