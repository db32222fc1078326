import { getPointerInfo, type Editor } from "tldraw";

// The browser hands a page one pointer move per frame and keeps the moves between in the event's
// coalesced list; the kit reads only the event itself, so a fast stroke would lose most of what
// the pen, finger or mouse sent. Each earlier coalesced move reaches the editor first, then the
// kit's own handler adds the last.

type Coalescing = PointerEvent & { getCoalescedEvents?: () => PointerEvent[] };

export function installCoalescedMoves(editor: Editor): () => void {
  const container = editor.getContainer();
  const onMove = (e: Coalescing) => {
    // Only a pressed pointer draws; hover moves need no more than the last position.
    if (e.buttons === 0 || !e.getCoalescedEvents) return;
    if (!(e.target instanceof Element) || !e.target.closest(".tl-canvas")) return;
    const moves = e.getCoalescedEvents();
    let last: { x: number; y: number } | null = null;
    for (let i = 0; i < moves.length - 1; i++) {
      const move = moves[i]!;
      if (move.pointerId !== e.pointerId || (last && last.x === move.clientX && last.y === move.clientY)) continue;
      last = { x: move.clientX, y: move.clientY };
      editor.dispatch({ type: "pointer", target: "canvas", name: "pointer_move", ...getPointerInfo(move) });
    }
  };
  // Capturing, so these arrive before the kit's handler dispatches the event's own position.
  container.addEventListener("pointermove", onMove, { capture: true });
  return () => container.removeEventListener("pointermove", onMove, { capture: true });
}
