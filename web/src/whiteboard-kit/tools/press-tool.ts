import { StateNode } from "tldraw";

/**
 * A tool whose shapes exist from the press on: a cancel, an interrupt or leaving the tool before
 * the release takes everything back to the mark set at the press.
 */
export abstract class PressTool extends StateNode {
  private mark: string | null = null;

  override onEnter = () => {
    this.editor.setCursor({ type: "cross", rotation: 0 });
  };

  protected get pressing(): boolean {
    return this.mark !== null;
  }

  protected beginPress(): void {
    this.mark = `${this.id}:${Date.now()}:${Math.random()}`;
    this.editor.mark(this.mark);
  }

  /** Ends the press, keeping its shapes or (undo) taking them back. */
  protected endPress(undo: boolean): void {
    if (this.mark && undo) this.editor.bailToMark(this.mark);
    this.mark = null;
    this.resetPress();
  }

  protected abstract resetPress(): void;

  override onCancel = () => this.endPress(true);
  override onInterrupt = () => this.endPress(true);
  override onExit = () => this.endPress(true);
}
