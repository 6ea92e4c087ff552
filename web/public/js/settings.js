// The engine settings panel, built from the options the engine announces.
// Values the user chose are kept in the browser and given again next time.
const STORE = 'orvel-settings';

function stored() {
  try {
    return JSON.parse(localStorage.getItem(STORE) ?? '{}') ?? {};
  } catch {
    return {};
  }
}

function remember(name, value) {
  const values = stored();
  values[name] = value;
  try {
    localStorage.setItem(STORE, JSON.stringify(values));
  } catch {
    // Private windows may refuse; the setting still applies now.
  }
}

// A setting's message under it, or none.
function showProblem(row, text) {
  let message = row.querySelector('.setting-message');
  if (!message) {
    message = document.createElement('div');
    message.className = 'setting-message message error';
    message.setAttribute('role', 'alert');
    row.append(message);
  }
  message.textContent = text;
  message.hidden = !text;
}

function valid(option, value) {
  if (option.type === 'check') return typeof value === 'boolean';
  if (option.type === 'spin') return Number.isSafeInteger(value) && value >= option.min && value <= option.max;
  if (option.type === 'combo') return option.vars.includes(value);
  return false;
}

// Shows the options in `container`; `set(name, value)` sends one. Returns
// the values in force (defaults, or what was kept from an earlier visit).
export function buildSettings(container, options, set, changed) {
  container.replaceChildren();
  const values = {};
  const kept = stored();
  for (const option of options) {
    if (option.type === 'string') continue;
    const row = document.createElement('div');
    row.className = 'setting';
    row.dataset.option = option.name;
    const label = document.createElement('label');
    label.textContent = option.name;
    const id = `option-${option.name.replace(/[^A-Za-z0-9]/g, '-')}`;
    label.htmlFor = id;
    let input;
    if (option.type === 'button') {
      input = document.createElement('button');
      input.textContent = option.name;
      input.addEventListener('click', () => set(option.name, undefined));
      label.textContent = '';
    } else if (option.type === 'check') {
      input = document.createElement('input');
      input.type = 'checkbox';
      values[option.name] = valid(option, kept[option.name]) ? kept[option.name] : option.default;
      input.checked = values[option.name];
      input.addEventListener('change', () => {
        values[option.name] = input.checked;
        remember(option.name, input.checked);
        set(option.name, input.checked);
        changed?.(option.name, input.checked);
      });
    } else if (option.type === 'spin') {
      input = document.createElement('input');
      input.type = 'number';
      input.min = String(option.min);
      input.max = String(option.max);
      input.step = '1';
      values[option.name] = valid(option, kept[option.name]) ? kept[option.name] : option.default;
      input.value = String(values[option.name]);
      input.addEventListener('change', () => {
        const number = Math.round(Number(input.value));
        if (input.value.trim() === '' || !Number.isSafeInteger(number) || number < option.min || number > option.max) {
          showProblem(row, `${option.name} takes a whole number from ${option.min} to ${option.max}; it stays ${values[option.name]}.`);
          input.value = String(values[option.name]);
          return;
        }
        showProblem(row, '');
        input.value = String(number);
        values[option.name] = number;
        remember(option.name, number);
        set(option.name, number);
        changed?.(option.name, number);
      });
    } else if (option.type === 'combo') {
      input = document.createElement('select');
      for (const choice of option.vars) {
        const item = document.createElement('option');
        item.value = choice;
        item.textContent = choice;
        input.append(item);
      }
      values[option.name] = valid(option, kept[option.name]) ? kept[option.name] : option.default;
      input.value = values[option.name];
      input.addEventListener('change', () => {
        values[option.name] = input.value;
        remember(option.name, input.value);
        set(option.name, input.value);
        changed?.(option.name, input.value);
      });
    } else {
      continue;
    }
    input.id = id;
    row.append(label, input);
    container.append(row);
  }
  if (!container.children.length) container.textContent = 'The engine offers no settings.';
  return values;
}

// The kept values that differ from the engine's defaults, to send at start.
export function keptChanges(options, values) {
  return options.filter((option) => option.type !== 'button' && option.type !== 'string' &&
    values[option.name] !== undefined && values[option.name] !== option.default)
    .map((option) => [option.name, values[option.name]]);
}
