import { expect } from "@playwright/test";
import { spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

// A small program that, when run, writes "<itself>.ran" beside itself.
const markerSource = `#include <windows.h>
int main(void) {
  wchar_t path[MAX_PATH + 8];
  DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
  lstrcpyW(path + n, L".ran");
  HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  return 0;
}
`;

export function markerProgram(): Buffer {
  const dir = join(tmpdir(), `tamberlo-marker-${process.pid}`);
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, "marker.c"), markerSource);
  const built = spawnSync("x86_64-w64-mingw32-gcc", ["-O1", "-s", "-o", join(dir, "marker.exe"), join(dir, "marker.c")], {
    encoding: "utf8",
  });
  expect(built.status, built.stderr).toBe(0);
  return readFileSync(join(dir, "marker.exe"));
}

