// SPDX-License-Identifier: MIT
"use strict";
// The program's picture on the page, by the picture rule of the window
// (platform/common/picture_scale.h): in a space of device pixels, "whole"
// takes the largest whole factor that fits (below 1x it is "fit") and
// "fit" as large as fits, aspect kept; the picture is then scaled by area,
// each device pixel the mean of the program pixels under it, weighted by
// how much of each it covers. A whole factor gives exact blocks; any other
// no dropped row or column and strokes of even width.
//
// The program draws its 640x480 picture on a canvas of its own (`source`,
// Module.canvas); each present is drawn onto the page's canvas at its size
// in device pixels, on the GPU (WebGL) where the browser has it, else in
// two steps on a 2D canvas (whole factor by blocks, the rest smoothed),
// which comes close to the rule.
(() => {
  const WIDTH = 640;
  const HEIGHT = 480;

  // The rule's place for the picture in a space, as place_picture gives it.
  function place(spaceWidth, spaceHeight, mode) {
    const w = Math.max(1, Math.floor(spaceWidth));
    const h = Math.max(1, Math.floor(spaceHeight));
    const whole = Math.min(Math.floor(w / WIDTH), Math.floor(h / HEIGHT));
    let width;
    let height;
    if (mode === "whole" && whole >= 1) {
      width = WIDTH * whole;
      height = HEIGHT * whole;
    } else {
      const factor = Math.min(w / WIDTH, h / HEIGHT);
      width = Math.min(w, Math.max(1, Math.round(WIDTH * factor)));
      height = Math.min(h, Math.max(1, Math.round(HEIGHT * factor)));
    }
    return {x: Math.floor((w - width) / 2), y: Math.floor((h - height) / 2), width, height};
  }

  // Each target pixel covers `scale` source pixels along each axis (at most
  // MOST, down to about 1/7x); the source pixels under it are summed by the
  // length of their overlap, as the rule's spans do.
  const MOST = 8;
  const VERTEX = `
    attribute vec2 corner;
    void main() { gl_Position = vec4(corner, 0.0, 1.0); }`;
  const FRAGMENT = `
    precision highp float;
    uniform sampler2D picture;
    uniform vec2 source;
    uniform vec2 target;
    void main() {
      vec2 pixel = vec2(gl_FragCoord.x - 0.5, target.y - gl_FragCoord.y - 0.5);
      vec2 scale = source / target;
      vec2 low = pixel * scale;
      vec2 high = low + scale;
      vec4 sum = vec4(0.0);
      for (int j = 0; j < ${MOST}; ++j) {
        float y = floor(low.y) + float(j);
        if (y >= high.y) break;
        float dy = min(high.y, y + 1.0) - max(low.y, y);
        for (int i = 0; i < ${MOST}; ++i) {
          float x = floor(low.x) + float(i);
          if (x >= high.x) break;
          float dx = min(high.x, x + 1.0) - max(low.x, x);
          sum += dx * dy * texture2D(picture, (vec2(x, y) + 0.5) / source);
        }
      }
      gl_FragColor = vec4((sum / (scale.x * scale.y)).rgb, 1.0);
    }`;

  function compile(gl, type, text) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, text);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
    return shader;
  }

  const GL_OPTIONS = {alpha: false, antialias: false, depth: false, stencil: false,
                      preserveDrawingBuffer: true, powerPreference: "low-power"};

  // The picture's shaders compiled and linked, or null.
  function linkedProgram(gl) {
    const program = gl.createProgram();
    try {
      gl.attachShader(program, compile(gl, gl.VERTEX_SHADER, VERTEX));
      gl.attachShader(program, compile(gl, gl.FRAGMENT_SHADER, FRAGMENT));
    } catch (e) {
      return null;
    }
    gl.linkProgram(program);
    return gl.getProgramParameter(program, gl.LINK_STATUS) ? program : null;
  }

  function webglDrawer(canvas, source) {
    // Tried on a canvas of its own first: once the page's canvas has a WebGL
    // context it can never give the 2D one the other drawer needs.
    const probe = document.createElement("canvas").getContext("webgl", GL_OPTIONS);
    if (!probe || !linkedProgram(probe)) return null;
    const lose = probe.getExtension("WEBGL_lose_context");
    if (lose) lose.loseContext();
    const gl = canvas.getContext("webgl", GL_OPTIONS);
    const program = gl && linkedProgram(gl);
    if (!program) return null;
    gl.useProgram(program);
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
    const corner = gl.getAttribLocation(program, "corner");
    gl.enableVertexAttribArray(corner);
    gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
    gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
    gl.uniform2f(gl.getUniformLocation(program, "source"), WIDTH, HEIGHT);
    const target = gl.getUniformLocation(program, "target");
    return {
      kind: "webgl",
      draw(finish) {
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, source);
        gl.viewport(0, 0, canvas.width, canvas.height);
        gl.uniform2f(target, canvas.width, canvas.height);
        gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
        if (finish) gl.finish();
      },
      // The drawn picture as RGBA bytes, top row first.
      read() {
        const w = canvas.width;
        const h = canvas.height;
        const bottomUp = new Uint8Array(w * h * 4);
        gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, bottomUp);
        const rows = new Uint8Array(w * h * 4);
        for (let y = 0; y < h; ++y) rows.set(bottomUp.subarray((h - 1 - y) * w * 4, (h - y) * w * 4), y * w * 4);
        return rows;
      },
    };
  }

  function canvasDrawer(canvas, source) {
    const ctx = canvas.getContext("2d", {alpha: false});
    const blocks = document.createElement("canvas");
    const blocksCtx = blocks.getContext("2d", {alpha: false});
    return {
      kind: "2d",
      draw() {
        const k = Math.max(1, Math.floor(Math.min(canvas.width / WIDTH, canvas.height / HEIGHT)));
        if (blocks.width !== WIDTH * k || blocks.height !== HEIGHT * k) {
          blocks.width = WIDTH * k;
          blocks.height = HEIGHT * k;
        }
        blocksCtx.imageSmoothingEnabled = false;
        blocksCtx.drawImage(source, 0, 0, blocks.width, blocks.height);
        ctx.imageSmoothingEnabled = true;
        ctx.imageSmoothingQuality = "high";
        ctx.drawImage(blocks, 0, 0, canvas.width, canvas.height);
      },
      read() {
        return new Uint8Array(ctx.getImageData(0, 0, canvas.width, canvas.height).data.buffer);
      },
    };
  }

  // The page's picture: the program's canvas (`source`) and the page's
  // (`canvas`), drawn again after each present and each new size. `stats`
  // counts the draws and the milliseconds they took on the page's thread.
  function create(canvas) {
    const source = document.createElement("canvas");
    source.width = WIDTH;
    source.height = HEIGHT;
    canvas.width = WIDTH;
    canvas.height = HEIGHT;
    let drawer = webglDrawer(canvas, source) || canvasDrawer(canvas, source);
    // A lost GPU context comes back with nothing in it: set up again.
    canvas.addEventListener("webglcontextlost", (event) => event.preventDefault());
    canvas.addEventListener("webglcontextrestored", () => {
      drawer = webglDrawer(canvas, source) || drawer;
      picture.draw();
    });
    const stats = {draws: 0, ms: 0};
    const picture = {
      source,
      canvas,
      get kind() { return drawer.kind; },
      stats,
      draw(finish = false) {
        const start = performance.now();
        drawer.draw(finish);
        stats.ms += performance.now() - start;
        ++stats.draws;
      },
      // Places the picture in a space of device pixels at `ratio` device
      // pixels per CSS pixel; returns its place in device pixels.
      fit(spaceWidth, spaceHeight, ratio, mode) {
        const p = place(spaceWidth, spaceHeight, mode);
        if (canvas.width !== p.width || canvas.height !== p.height) {
          canvas.width = p.width;
          canvas.height = p.height;
          picture.draw();
        }
        canvas.style.width = p.width / ratio + "px";
        canvas.style.height = p.height / ratio + "px";
        return p;
      },
      read: () => drawer.read(),
    };
    return picture;
  }

  window.SpredixPicture = {WIDTH, HEIGHT, place, create};
})();
