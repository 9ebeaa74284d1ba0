// SPDX-License-Identifier: MIT
// The browser's side of the web backend, linked into each program's module
// (emcc --js-library): the canvas, the audio context, the sleeps that hand
// the page's thread back to the browser, and the state the page reads.
// web_js.h declares these functions to the C++ side.
//
// The state lives in Module.spredixWeb; the page reads spredixWeb.state
// (what the program is doing) and calls spredixWeb.stop().
mergeInto(LibraryManager.library, {
  // Sets up the canvas, the audio context and the page-side state; 0 when
  // the page gave no usable canvas.
  spredix_web_open: function(title) {
    var canvas = Module["canvas"];
    var ctx = canvas && canvas.getContext ? canvas.getContext("2d", {alpha: false}) : null;
    if (!ctx) return 0;
    canvas.width = 640;
    canvas.height = 480;
    var web = {
      ctx: ctx,
      image: ctx.createImageData(640, 480),
      audio: null,
      audioEnd: 0,
      sounding: [],  // the sources scheduled and not yet ended
      wake: null,
      stopped: false,
      listeners: [],
      channel: new MessageChannel(),
      yielded: null,
      muted: !!Module["spredixMuted"],
      state: {
        program: UTF8ToString(title),
        waitingForKey: false,
        keysTaken: 0,
        keysBeforeWait: -1,
        pictureCurrent: false,
        sound: "none",
        muted: !!Module["spredixMuted"],
        keyLog: []
      }
    };
    web.channel.port1.onmessage = function() {
      var resume = web.yielded;
      web.yielded = null;
      if (resume) resume();
    };
    web.notify = function() {
      if (Module["onStatus"]) Module["onStatus"](web.state);
    };
    web["stop"] = function() {
      web.stopped = true;
      if (web.wake) web.wake();
    };
    web["state"] = web.state;
    Module["spredixWeb"] = web;

    var AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (AudioContextClass) {
      try { web.audio = new AudioContextClass(); } catch (e) { web.audio = null; }
    }
    if (web.audio) {
      var audio = web.audio;
      var update = function() {
        web.state.sound = audio.state === "running" ? "running" : audio.state === "closed" ? "none" : "suspended";
        web.notify();
      };
      audio.onstatechange = update;
      // Browsers keep audio suspended until the user does something on the
      // page: the first click or key turns the sound on, unless the page
      // has it off. Off, the tunes keep their timing silently.
      var resume = function() {
        if (audio.state === "suspended" && !web.muted) audio.resume().catch(function() {});
      };
      web["setMuted"] = function(muted) {
        web.muted = web.state.muted = muted;
        if (!muted) return resume();
        // The rest of a tune is dropped, not kept for when the sound is on.
        web.sounding.forEach(function(source) { source.stop(); });
        web.sounding = [];
        web.audioEnd = 0;
        audio.suspend().catch(function() {});
      };
      if (web.muted) audio.suspend().catch(function() {});
      ["pointerdown", "keydown", "touchend"].forEach(function(type) {
        window.addEventListener(type, resume, true);
        web.listeners.push([type, resume]);
      });
      update();
    }
    return 1;
  },

  spredix_web_close: function() {
    var web = Module["spredixWeb"];
    if (!web) return;
    web.listeners.forEach(function(l) { window.removeEventListener(l[0], l[1], true); });
    web.listeners = [];
    web.channel.port1.onmessage = null;
    web.channel.port1.close();
    if (web.audio) {
      web.audio.onstatechange = null;
      web.audio.close().catch(function() {});
      web.audio = null;
    }
    web.state.waitingForKey = false;
    web.state.sound = "none";
    web.notify();
  },

  spredix_web_time_of_day: function() {
    var d = new Date();
    return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds() + d.getMilliseconds() / 1000;
  },

  // The picture, with the text cursor's underline over it when `width` > 0
  // (in canvas pixels: the canvas holds the 640x480 picture); then the
  // page shows it at its own size.
  spredix_web_present: function(rgba, upload, x, y, width, height, r, g, b) {
    var web = Module["spredixWeb"];
    if (upload) web.image.data.set(HEAPU8.subarray(rgba, rgba + 640 * 480 * 4));
    web.ctx.putImageData(web.image, 0, 0);
    if (width > 0) {
      web.ctx.fillStyle = "rgb(" + r + "," + g + "," + b + ")";
      web.ctx.fillRect(x, y, width, height);
    }
    if (Module["onPicture"]) Module["onPicture"]();
  },

  // Sleeps for ms milliseconds, or until a key or a stop request wakes it.
  // The program goes on from a promise's settling, never from inside the
  // key handler that woke it.
  spredix_web_sleep__deps: ["$Asyncify"],
  spredix_web_sleep: function(ms) {
    var web = Module["spredixWeb"];
    return Asyncify.handleAsync(function() {
      return new Promise(function(resolve) {
        var timer = 0;
        web.wake = function() {
          clearTimeout(timer);
          web.wake = null;
          resolve();
        };
        // Whole milliseconds, rounded up: a timer cut short would cost a
        // second wake-up just to sleep out the rest. Longer than a timer can
        // wait (24 days), it would fire at once.
        timer = setTimeout(web.wake, Math.min(Math.ceil(ms), 0x7fffffff));
      });
    });
  },

  // Lets the browser handle its events and show a frame, then goes on at
  // once (a message to itself, which no timer clamping slows down).
  spredix_web_yield__deps: ["$Asyncify"],
  spredix_web_yield: function() {
    var web = Module["spredixWeb"];
    return Asyncify.handleAsync(function() {
      return new Promise(function(resolve) {
        web.yielded = resolve;
        web.channel.port2.postMessage(0);
      });
    });
  },

  spredix_web_wake: function() {
    var web = Module["spredixWeb"];
    if (web && web.wake) web.wake();
  },

  spredix_web_stop_requested: function() {
    return Module["spredixWeb"].stopped ? 1 : 0;
  },

  spredix_web_publish: function(waiting, keys_taken, keys_before_wait, picture_current) {
    var state = Module["spredixWeb"].state;
    state.waitingForKey = waiting !== 0;
    state.keysTaken = keys_taken;
    state.keysBeforeWait = keys_before_wait;
    state.pictureCurrent = picture_current !== 0;
  },

  spredix_web_log_key: function(kind, code) {
    var log = Module["spredixWeb"].state.keyLog;
    log.push("CEMBP".charAt(kind) + (kind < 2 ? code.toString(16).toUpperCase().padStart(2, "0") : ""));
    if (log.length > 32) log.shift();
  },

  spredix_web_audio_rate: function() {
    var audio = Module["spredixWeb"].audio;
    return audio ? audio.sampleRate | 0 : 0;
  },

  // Schedules the samples after what is already playing; nothing while the
  // audio is suspended, so that no sound piles up to play all at once later.
  spredix_web_play: function(samples, count) {
    var web = Module["spredixWeb"];
    var audio = web.audio;
    if (!audio || audio.state !== "running" || count <= 0) return;
    var buffer = audio.createBuffer(1, count, audio.sampleRate);
    var channel = buffer.getChannelData(0);
    var first = samples >> 1;
    for (var i = 0; i < count; ++i) channel[i] = HEAP16[first + i] / 32768;
    var source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.destination);
    var start = Math.max(audio.currentTime, web.audioEnd);
    source.start(start);
    web.audioEnd = start + count / audio.sampleRate;
    web.sounding.push(source);
    source.onended = function() {
      var at = web.sounding.indexOf(source);
      if (at >= 0) web.sounding.splice(at, 1);
    };
  },

  // Seconds of scheduled sound still ahead of the audio clock; -1 when the
  // audio does not run.
  spredix_web_audio_ahead: function() {
    var web = Module["spredixWeb"];
    var audio = web.audio;
    if (!audio || audio.state !== "running") return -1;
    return Math.max(0, web.audioEnd - audio.currentTime);
  },

  // The text layer as UTF-8 rows, for the page's text copy of the screen;
  // read_out when the program waits for a key or an answer.
  spredix_web_show_text: function(rows, read_out) {
    var web = Module["spredixWeb"];
    web.state.text = UTF8ToString(rows);
    if (Module["onScreenText"]) Module["onScreenText"](web.state.text, read_out !== 0);
  },
});
