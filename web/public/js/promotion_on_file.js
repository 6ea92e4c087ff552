// The promotion dialog of cm-chessboard, drawn on the promotion square's
// own file: its four pieces stand on the square and the three next to it
// toward the board's middle, instead of half a square aside.
import { COLOR, PIECE } from '/vendor/cm-chessboard/src/Chessboard.js';
import { Svg } from '/vendor/cm-chessboard/src/lib/Svg.js';
import { PromotionDialog } from '/vendor/cm-chessboard/src/extensions/promotion-dialog/PromotionDialog.js';

export class PromotionOnFile extends PromotionDialog {
  redrawDialog() {
    const group = this.promotionDialogGroup;
    while (group.firstChild) group.removeChild(group.firstChild);
    if (this.state.displayState !== 'shown') return;
    const view = this.chessboard.view;
    const height = view.squareHeight;
    const { square, color } = this.state.dialogParams;
    const corner = view.squareToPoint(square);
    const rank = Number.parseInt(square.charAt(1), 10);
    const white = this.chessboard.getOrientation() === COLOR.white;
    // A square at the bottom of the board opens the dialog upward.
    this.turned = (white && rank < 5) || (!white && rank >= 5);
    const top = this.turned ? corner.y - 3 * height : corner.y;
    Svg.addElement(group, 'rect', { x: corner.x, y: top, width: view.squareWidth, height: height * 4, class: 'promotion-dialog' });
    this.pieceOrder.forEach((type, index) => {
      const y = this.turned ? corner.y - index * height : corner.y + index * height;
      this.drawPieceButton(PIECE[color + type], { x: corner.x, y }, index);
    });
  }
}
