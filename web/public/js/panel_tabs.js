// The tabs under the board on a phone during a game: Moves, Game, Analysis
// and More, each showing its panels alone, so that the moves and the game's
// buttons are one tap away without scrolling past the board. The choice is
// the body's data-tab (the style sheet shows the panels of that tab); on a
// wide screen, or outside a game, every panel stands as usual.
export class PanelTabs {
  #bar;
  #panels;

  // `bar`: the <nav> of tab buttons (data-tab); `panels`: the panels, each with its data-tab.
  constructor(bar, panels) {
    this.#bar = bar;
    this.#panels = panels;
    bar.addEventListener('click', (event) => {
      const button = event.target.closest?.('button[data-tab]');
      if (button) this.choose(button.dataset.tab);
    });
    this.choose(document.body.dataset.tab || 'moves');
  }

  get chosen() { return document.body.dataset.tab; }

  // Shows the tab's panels (opened, so that their content is there at once).
  choose(tab) {
    document.body.dataset.tab = tab;
    for (const button of this.#bar.querySelectorAll('button[data-tab]')) {
      button.setAttribute('aria-pressed', String(button.dataset.tab === tab));
    }
    for (const panel of this.#panels) if (panel.dataset.tab === tab && tab !== 'more') panel.open = true;
  }
}
