import { describe, expect, it } from "vitest";
// The program's asset-table generator writes the document the pages read (plain JavaScript, untyped).
// @ts-expect-error -- no declarations for the build tools
import { build_hosts_document, validate_tutorial } from "../../../tools/asset-table/policy.mjs";
import { readBuildHosts } from "./build-hosts";

describe("build hosts", () => {
  it.each([
    ["vendor hosts over https", { release: "releases.example.com", api: "api.example.com" }, { release: "https://releases.example.com", api: "https://api.example.com", tutorial: "" }],
    ["the test builds' loopback server over http", { release: "127.0.0.1:47613", api: "127.0.0.1:47613" }, { release: "http://127.0.0.1:47613", api: "http://127.0.0.1:47613", tutorial: "" }],
    ["a build without an API host", { release: "releases.example.com", api: "" }, { release: "https://releases.example.com", api: "", tutorial: "" }],
  ])("the generator's document for %s reads back as its origins", (_, hosts, expected) => {
    expect(readBuildHosts(JSON.parse(build_hosts_document(hosts)))).toEqual(expected);
  });

  it.each([
    ["an address with a path and a query", "https://videos.example.com/t/slides?lang=en", "https://videos.example.com/t/slides?lang=en"],
    ["plain http", "http://videos.example.com/t", ""],
    ["a quote that would end an attribute", 'https://videos.example.com/"onclick', ""],
    ["a script address", "javascript:alert(1)", ""],
    ["none", "", ""],
  ])("the tutorial setting: %s", (_, tutorial, expected) => {
    const check = () => readBuildHosts(JSON.parse(build_hosts_document({ release: "", api: "" }, tutorial)));
    if (expected === "" && tutorial !== "") {
      expect(() => validate_tutorial(tutorial)).toThrow("tutorial setting");
      expect(check().tutorial).toBe("");
    } else {
      expect(validate_tutorial(tutorial)).toBe(tutorial);
      expect(check().tutorial).toBe(expected);
    }
  });

  it.each([
    ["nothing", undefined],
    ["a text", "https://api.example.com"],
    ["a path after the host", { api: "https://api.example.com/v1" }],
    ["plain http to another host", { api: "http://api.example.com" }],
    ["a script address", { api: "javascript:alert(1)" }],
    ["a number", { api: 8080 }],
  ])("reads %s as no API server", (_, document) => {
    expect(readBuildHosts(document).api).toBe("");
  });
});
