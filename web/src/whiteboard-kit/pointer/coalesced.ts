import { getPointerInfo, type Editor } from "tldraw";

// The browser hands a page one pointer move per frame and keeps the moves between in the event's
// coalesced list; the kit reads only the event itself, so a fast stroke would lose most of what
// the pen, finger or mouse sent. Each earlier coalesced move reaches the editor first, then the
// kit's own handler adds the last.
//
// A pen or finger held still opens the kit's context menu after a while, unless a move arrives
// first; but when the page is busy as the press lands, the moves of a fast stroke arrive late, in
// a burst, after the menu's timer has fired: the menu opens, ends the stroke and takes every
// move that follows. Only the select tool has a use for that menu, so a press with any other
// tool is marked handled (default prevented), which keeps the menu's long press from starting.

type Coalescing = PointerEvent & { getCoalescedEvents?: () => PointerEvent[] };

const onCanvas = (e: Event) => e.target instanceof Element && e.target.closest(".tl-canvas") !== null;

export function installCoalescedMoves(editor: Editor): () => void {
  const container = editor.getContainer();
  const onMove = (e: Coalescing) => {
    // Only a pressed pointer draws; hover moves need no more than the last position.
    if (e.buttons === 0 || !e.getCoalescedEvents || !onCanvas(e)) return;
    const moves = e.getCoalescedEvents();
    let last: { x: number; y: number } | null = null;
    for (let i = 0; i < moves.length - 1; i++) {
      const move = moves[i]!;
      if (move.pointerId !== e.pointerId || (last && last.x === move.clientX && last.y === move.clientY)) continue;
      last = { x: move.clientX, y: move.clientY };
      editor.dispatch({ type: "pointer", target: "canvas", name: "pointer_move", ...getPointerInfo(move) });
    }
  };
  const onDown = (e: PointerEvent) => {
    if (e.pointerType !== "mouse" && onCanvas(e) && editor.getCurrentToolId() !== "select") e.preventDefault();
  };
  // Capturing, so these arrive before the kit's handlers see the event.
  container.addEventListener("pointermove", onMove, { capture: true });
  container.addEventListener("pointerdown", onDown, { capture: true });
  return () => {
    container.removeEventListener("pointermove", onMove, { capture: true });
    container.removeEventListener("pointerdown", onDown, { capture: true });
  };
}
