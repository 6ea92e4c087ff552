// Positions and move sequences for the net check command "nnue": captures,
// both castlings of both sides, en passant both ways, promotions with and
// without capture, an endgame; last, Chess960 castlings (the command names
// a castling by the king's squares), with king and rook changing squares
// and with the rook's home inside.
export const NET_LINES = [
  'new',
  'nnue e2e4 d7d5 e4d5 d8d5 b1c3 d5a5 d2d4 c7c6 g1f3 c8g4 c1d2 e7e6 f1e2 b8d7 e1g1 e8c8 f3e5 d7e5 d4e5 a5e5',
  'setboard rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3',
  'nnue e5f6 g8f6 d2d4 e7e5 d4e5 d5d4 c2c4 d4c3 b2c3',
  'setboard 1n2k2r/P5P1/8/8/8/8/1p4p1/R3K1N1 w Qk - 0 1',
  'nnue a7b8q e8e7 g7h8q b2a1q e1f2 a1g1 f2g1',
  'setboard r3k2r/ppp2ppp/8/8/8/8/PPP2PPP/R3K2R w KQkq - 0 1',
  'nnue e1g1 e8c8 a1d1 d8d1 f1d1 h8d8 d1d8 c8d8',
  'setboard r3k2r/ppp2ppp/8/8/8/8/PPP2PPP/R3K2R b KQkq - 0 1',
  'nnue e8g8 e1c1',
  'setboard 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1',
  'nnue b4f4 h4g5 f4f7 c7c5 b5c6 d6d5 c6c7 h5h1 c7c8q',
  'variant fischerandom',
  'setboard 1r3kr1/6p1/8/8/8/8/6P1/1R3KR1 w GBgb - 0 1',
  'nnue f1c1 f8g8 g2g4 b8b1 c1b1',
  'setboard 2rk3r/2p5/8/8/8/8/2P5/2RK3R b HChc - 0 1',
  'nnue d8g8 d1c1 f8f1 d1f1',
  'setboard r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1',
  'nnue g1c1 h8h1',
  'setboard r5kr/8/8/8/8/8/8/R5KR b HAha - 0 1',
  'nnue g8c8 h1h8',
];
