// SPDX-License-Identifier: MIT
"use strict";
// The page's layout on any screen, without scrolling: the header on one
// row, its controls folded from the end into a menu where the row is too
// narrow; below it the stage, as high as the rest of the window, holding
// the picture and, when shown, the keypad, beside the picture in a
// landscape window and below it in a portrait one. The picture takes the
// rest of the stage in device pixels (SpredixPicture's rule), also when
// the page is zoomed or moved to a screen of another pixel density.
(() => {
  const MARGIN = 4;       // CSS pixels around the picture, room for its focus ring
  const GAP = 6;          // between the picture and the keypad
  // Folded last, in this order: the sound hint, then none of the others,
  // which a run needs at hand.
  const LAST = ["sound"];
  const KEEP = ["status", "stop", "again", "keypad-button"];

  function create({stage, canvas, keypad, header, menuButton, menu, picture, mode}) {
    const items = [...header.children].filter((e) => e !== menuButton && e !== menu);
    const foldable = [
      ...items.filter((e) => e.tagName !== "H1" && !KEEP.includes(e.id) && !LAST.includes(e.id)).reverse(),
      ...LAST.map((id) => items.find((e) => e.id === id)).filter(Boolean),
    ];
    let scheduled = false;
    let headerChanges = null;

    const fits = () => header.scrollWidth <= header.clientWidth;

    // Every control back in the row, then the last ones into the menu
    // until the row fits.
    function foldHeader() {
      if (!menu.hidden) return;  // not under the hands of someone using it
      const active = document.activeElement;
      let previous = null;
      for (const item of items) {
        const place = previous ? previous.nextElementSibling : header.firstElementChild;
        if (place !== item) header.insertBefore(item, place);
        previous = item;
      }
      menuButton.hidden = true;
      header.classList.remove("crowded");
      if (!fits()) {
        menuButton.hidden = false;
        for (const item of foldable) {
          // In the menu in the row's order.
          const after = [...menu.children].find((e) => items.indexOf(e) > items.indexOf(item));
          menu.insertBefore(item, after || null);
          if (fits()) break;
        }
      }
      header.classList.toggle("crowded", !fits());
      if (active && active !== document.activeElement && active.isConnected) active.focus({preventScroll: true});
      // The moves above are no change of the controls to fold again for.
      if (headerChanges) headerChanges.takeRecords();
    }

    // The room the picture has, in CSS pixels, with the keypad (if shown)
    // beside it in a landscape stage and below it in a portrait one.
    function pictureSpace() {
      const width = stage.clientWidth;
      const height = stage.clientHeight;
      const beside = width > height;
      stage.classList.toggle("keypad-beside", !keypad.hidden && beside);
      stage.classList.toggle("keypad-below", !keypad.hidden && !beside);
      if (keypad.hidden) return {width, height};
      if (beside) return {width: width - keypad.offsetWidth - GAP, height};
      return {width, height: height - keypad.offsetHeight - GAP};
    }

    function layOut() {
      scheduled = false;
      foldHeader();
      // Where the panels over the picture begin.
      document.documentElement.style.setProperty("--header-bottom", header.getBoundingClientRect().bottom + "px");
      const full = document.fullscreenElement === stage;
      if (!full) {
        const top = stage.getBoundingClientRect().top + window.scrollY;
        stage.style.height = Math.max(0, document.documentElement.clientHeight - top) + "px";
      } else {
        stage.style.height = "";
      }
      if (canvas.hidden) return;
      const ratio = window.devicePixelRatio || 1;
      const space = pictureSpace();
      // Room for the focus ring on every side; full screen has no ring.
      const margin = full ? 0 : MARGIN;
      const height = space.height - 2 * margin;
      const width = space.width - 2 * margin;
      picture.fit(Math.floor(width * ratio), Math.floor(height * ratio), ratio, mode());
      snap(ratio);
    }

    // The canvas's corner on a device pixel, so that the browser shows each
    // canvas pixel on one device pixel instead of scaling it again.
    function snap(ratio) {
      canvas.style.left = "";
      canvas.style.top = "";
      const r = canvas.getBoundingClientRect();
      const offset = (v) => (Math.round(v * ratio) - v * ratio) / ratio;
      canvas.style.left = offset(r.left) + "px";
      canvas.style.top = offset(r.top + window.scrollY) + "px";
    }

    function update() {
      if (scheduled) return;
      scheduled = true;
      requestAnimationFrame(layOut);
    }

    // A new pixel density (zoom, another screen) is a change of this
    // media query, asked again for each new density.
    function watchDensity() {
      if (!window.matchMedia) return;
      const query = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
      query.addEventListener("change", () => {
        update();
        watchDensity();
      }, {once: true});
    }

    window.addEventListener("resize", update);
    document.addEventListener("fullscreenchange", update);
    // In device pixels, so that a new density alone (zoom, another
    // screen) is a change too.
    try {
      new ResizeObserver(update).observe(stage, {box: "device-pixel-content-box"});
    } catch (e) {
      new ResizeObserver(update).observe(stage);
    }
    new ResizeObserver(update).observe(keypad);
    // Controls shown, hidden or relabelled may no longer fit the row.
    headerChanges = new MutationObserver(update);
    headerChanges.observe(header, {subtree: true, childList: true, characterData: true,
                                   attributes: true, attributeFilter: ["hidden"]});
    watchDensity();

    menuButton.addEventListener("click", () => {
      const open = menu.hidden;
      menu.hidden = !open;
      menuButton.setAttribute("aria-expanded", String(open));
      if (open) {
        const first = [...menu.querySelectorAll("button, a")].find((e) => e.offsetParent !== null);
        if (first) first.focus({preventScroll: true});
      } else {
        update();
      }
    });
    const closeMenu = () => {
      if (menu.hidden) return;
      menu.hidden = true;
      menuButton.setAttribute("aria-expanded", "false");
      update();
    };
    // A control chosen in the menu, a click elsewhere or Esc closes it.
    menu.addEventListener("click", (event) => {
      if (event.target.closest("button, a")) setTimeout(closeMenu);
    });
    document.addEventListener("pointerdown", (event) => {
      if (!menu.contains(event.target) && !menuButton.contains(event.target)) closeMenu();
    }, true);
    // On the window before keys.mjs's listener, which keeps the page's keys
    // from every other listener.
    window.addEventListener("keydown", (event) => {
      if (event.key !== "Escape" || menu.hidden || !menu.contains(document.activeElement)) return;
      event.preventDefault();
      closeMenu();
      menuButton.focus({preventScroll: true});
    }, true);

    return {
      update,
      // Lays the page out now, for a change that must show at once.
      now: layOut,
    };
  }

  window.SpredixLayout = {create};
})();
