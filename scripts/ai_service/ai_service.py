#!/usr/bin/env python3
"""A local stand-in for the generative image service, for tests and demos.

It answers the same routes and fields as the public REST service, with its status codes and JSON
forms, and returns a deterministic picture derived from the input so that tests can check what
landed. Standard library only.

    python3 ai_service.py [--port N] [--key KEY] [--burst N] [--poll-steps N]

On start it prints "listening on <port>" on standard output (port 0 picks a free port).

Behaviour:
  * "authorization: Bearer <key>" must match --key, else 401; "accept" must allow JSON, else 406.
  * A body over 10 MiB: 413. Pixel limits per route (read from the PNG header before any pixel is
    decoded): 400. Missing or bad fields: 400. More than --burst requests in 10 seconds: 429.
  * replace-background-and-relight and creative upscale answer {"id": <64 hex>}; fetching
    v2beta/results/<id> answers 202 {"status": "in-progress"} --poll-steps times, then 200 with
    the picture in "result".
  * Pictures: remove-background keeps a centred ellipse opaque and clears the rest; erase and
    inpaint fill the transparent area with the average colour of the opaque pixels bordering it
    (4-neighbours); outpaint adds the margins filled with the blurred edge; upscale doubles;
    search-and-replace and search-and-recolor tint the searched area (the middle third of each
    side) with a colour derived from the prompt; replace-background keeps the centred ellipse and
    fills the rest with a colour derived from the prompt. A prompt containing "forbidden" gives
    finish_reason CONTENT_FILTERED.

Test controls (no key needed):
  GET  /_test/requests   every request received so far: method, path, headers, fields (text
                         values, and for files their name, type, size and sha256)
  POST /_test/reset      forget the requests, jobs, burst counter and modes
  POST /_test/mode       JSON object, any of: "stall_ms" (wait before answering), "drop" (close
                         without answering), "garbage" (non-JSON 200), "bad_base64", "not_png"
                         (a 200 whose image is not Base64 / not a picture), "burst" (new limit),
                         "poll_steps", "canned" (a body to answer the next route with, verbatim),
                         "fail_status" (answer every route with that status and the error form),
                         "once" (true: the modes apply to the next request only)
"""

import argparse
import base64
import hashlib
import json
import secrets
import socket
import struct
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MAX_BODY = 10 * 1024 * 1024

# Route: (image field, required text fields, optional fields, (min side, max pixels), deferred)
ROUTES = {
    "v2beta/stable-image/edit/erase": ("image", [], [], (64, 9437184), False),
    "v2beta/stable-image/edit/inpaint": ("image", ["prompt"], [], (64, 9437184), False),
    "v2beta/stable-image/edit/outpaint": ("image", [], ["left", "up", "right", "down"], (64, 9437184), False),
    "v2beta/stable-image/edit/search-and-replace": ("image", ["prompt", "search_prompt"], [], (64, 9437184), False),
    "v2beta/stable-image/edit/search-and-recolor": ("image", ["prompt", "select_prompt"], [], (64, 9437184), False),
    "v2beta/stable-image/edit/remove-background": ("image", [], [], (64, 4194304), False),
    "v2beta/stable-image/edit/replace-background-and-relight": ("subject_image", ["background_prompt"], [], (64, 9437184), True),
    "v2beta/stable-image/upscale/conservative": ("image", ["prompt"], [], (64, 9437184), False),
    "v2beta/stable-image/upscale/creative": ("image", ["prompt"], [], (64, 1048576), True),
    "v2beta/stable-image/upscale/fast": ("image", [], [], (32, 1048576), False),
}


# ---------------------------------------------------------------- PNG (8-bit RGBA out, common in)

def png_read(data):
    """Decodes a non-interlaced PNG into (width, height, bytearray RGBA8)."""
    w, h, depth, ctype, interlace, chunks = png_header(data)
    if interlace:
        raise ValueError("interlaced PNG")
    idat = b"".join(c for t, c in chunks if t == b"IDAT")
    raw = zlib.decompress(idat)
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    bpp = max(1, channels * depth // 8)
    stride = (w * channels * depth + 7) // 8
    rows = []
    prev = bytearray(stride)
    pos = 0
    for _ in range(h):
        f = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        unfilter(f, line, prev, bpp)
        rows.append(line)
        prev = line
    palette = next((c for t, c in chunks if t == b"PLTE"), b"")
    trns = next((c for t, c in chunks if t == b"tRNS"), b"")
    out = bytearray(w * h * 4)
    for y, line in enumerate(rows):
        if depth == 16:
            line = line[0::2]  # high bytes
        elif depth != 8:
            raise ValueError("bit depth %d" % depth)
        o = y * w * 4
        if ctype == 6:
            out[o:o + w * 4] = line
        elif ctype == 2:
            out[o:o + w * 4:4] = line[0::3]
            out[o + 1:o + w * 4:4] = line[1::3]
            out[o + 2:o + w * 4:4] = line[2::3]
            out[o + 3:o + w * 4:4] = b"\xff" * w
        elif ctype == 0 or ctype == 4:
            g = line[0::channels]
            out[o:o + w * 4:4] = g
            out[o + 1:o + w * 4:4] = g
            out[o + 2:o + w * 4:4] = g
            out[o + 3:o + w * 4:4] = line[1::2] if ctype == 4 else b"\xff" * w
        else:
            for x in range(w):
                i = line[x]
                out[o + 4 * x:o + 4 * x + 3] = palette[3 * i:3 * i + 3]
                out[o + 4 * x + 3] = trns[i] if i < len(trns) else 255
    return w, h, out


def png_header(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos = 8
    chunks = []
    while pos + 8 <= len(data):
        n, t = struct.unpack(">I4s", data[pos:pos + 8])
        chunks.append((t, data[pos + 8:pos + 8 + n]))
        pos += 12 + n
        if t == b"IEND":
            break
    if not chunks or chunks[0][0] != b"IHDR":
        raise ValueError("no IHDR")
    w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    if ctype not in (0, 2, 3, 4, 6):
        raise ValueError("colour type %d" % ctype)
    return w, h, depth, ctype, interlace, chunks


def unfilter(f, line, prev, bpp):
    n = len(line)
    if f == 0:
        return
    if f == 1:
        for i in range(bpp, n):
            line[i] = (line[i] + line[i - bpp]) & 255
    elif f == 2:
        for i in range(n):
            line[i] = (line[i] + prev[i]) & 255
    elif f == 3:
        for i in range(n):
            a = line[i - bpp] if i >= bpp else 0
            line[i] = (line[i] + ((a + prev[i]) >> 1)) & 255
    elif f == 4:
        for i in range(n):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            pr = a if (pa <= pb and pa <= pc) else (b if pb <= pc else c)
            line[i] = (line[i] + pr) & 255
    else:
        raise ValueError("filter %d" % f)


def png_write(w, h, rgba):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        raw += rgba[y * w * 4:(y + 1) * w * 4]

    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 6)) + chunk(b"IEND", b""))


# ---------------------------------------------------------------- result pictures

def in_ellipse(x, y, w, h):
    dx = (x + 0.5 - w / 2) / (w / 2)
    dy = (y + 0.5 - h / 2) / (h / 2)
    return dx * dx + dy * dy <= 1.0


def prompt_colour(text):
    d = hashlib.sha256(text.encode("utf-8")).digest()
    return d[0], d[1], d[2]


def remove_background(w, h, px):
    out = bytearray(w * h * 4)
    for y in range(h):
        for x in range(w):
            if in_ellipse(x, y, w, h):
                i = 4 * (y * w + x)
                out[i:i + 3] = px[i:i + 3]
                out[i + 3] = 255
    return w, h, out


def replace_background(w, h, px, prompt):
    r, g, b = prompt_colour(prompt)
    out = bytearray(bytes((r, g, b, 255)) * (w * h))
    for y in range(h):
        for x in range(w):
            if in_ellipse(x, y, w, h):
                i = 4 * (y * w + x)
                out[i:i + 3] = px[i:i + 3]
    return w, h, out


def fill_transparent(w, h, px):
    """Fills every pixel with alpha < 255 by the rounded average colour of the opaque pixels that
    touch the area (4-neighbours); the rest is kept, everything ends opaque."""
    hole = [px[4 * i + 3] < 255 for i in range(w * h)]
    sums = [0, 0, 0]
    n = 0
    for y in range(h):
        for x in range(w):
            i = y * w + x
            if hole[i]:
                continue
            if ((x > 0 and hole[i - 1]) or (x + 1 < w and hole[i + 1])
                    or (y > 0 and hole[i - w]) or (y + 1 < h and hole[i + w])):
                for c in range(3):
                    sums[c] += px[4 * i + c]
                n += 1
    avg = [(s + n // 2) // n if n else 0 for s in sums]
    out = bytearray(px)
    for i in range(w * h):
        if hole[i]:
            out[4 * i:4 * i + 4] = bytes((avg[0], avg[1], avg[2], 255))
        else:
            out[4 * i + 3] = 255
    return w, h, out


def outpaint(w, h, px, left, up, right, down):
    """The input in place; each margin pixel takes the edge pixel nearest to it, blurred along
    the edge with a 9-pixel box."""
    nw, nh = w + left + right, h + up + down
    out = bytearray(nw * nh * 4)
    r = 4
    for y in range(nh):
        sy = y - up
        for x in range(nw):
            sx = x - left
            o = 4 * (y * nw + x)
            if 0 <= sx < w and 0 <= sy < h:
                i = 4 * (sy * w + sx)
                out[o:o + 3] = px[i:i + 3]
                out[o + 3] = 255
                continue
            cx, cy = min(max(sx, 0), w - 1), min(max(sy, 0), h - 1)
            acc = [0, 0, 0]
            k = 0
            along_x = 0 <= sx < w or (sy < 0 or sy >= h)
            for d in range(-r, r + 1):
                ex, ey = (min(max(cx + d, 0), w - 1), cy) if along_x else (cx, min(max(cy + d, 0), h - 1))
                i = 4 * (ey * w + ex)
                for c in range(3):
                    acc[c] += px[i + c]
                k += 1
            out[o:o + 4] = bytes(((acc[0] + k // 2) // k, (acc[1] + k // 2) // k, (acc[2] + k // 2) // k, 255))
    return nw, nh, out


def upscale(w, h, px):
    out = bytearray(4 * w * h * 4)
    for y in range(h):
        row = px[4 * y * w:4 * (y + 1) * w]
        wide = bytearray(8 * w)
        for c in range(4):
            wide[c::8] = row[c::4]
            wide[4 + c::8] = row[c::4]
        out[8 * w * (2 * y):8 * w * (2 * y + 1)] = wide
        out[8 * w * (2 * y + 1):8 * w * (2 * y + 2)] = wide
    return 2 * w, 2 * h, out


def tint_middle(w, h, px, prompt):
    """The middle third of each side is the searched area: its colour is averaged half and half
    with the prompt's colour."""
    r, g, b = prompt_colour(prompt)
    out = bytearray(px)
    for y in range(h // 3, h - h // 3):
        for x in range(w // 3, w - w // 3):
            i = 4 * (y * w + x)
            out[i] = (out[i] + r + 1) // 2
            out[i + 1] = (out[i + 1] + g + 1) // 2
            out[i + 2] = (out[i + 2] + b + 1) // 2
    return w, h, out


def make_result(route, fields, w, h, px):
    name = route.rsplit("/", 1)[1]
    if name == "remove-background":
        return remove_background(w, h, px)
    if name in ("erase", "inpaint"):
        return fill_transparent(w, h, px)
    if name == "outpaint":
        return outpaint(w, h, px, *(int(fields.get(k, "0")) for k in ("left", "up", "right", "down")))
    if name in ("conservative", "creative", "fast"):
        return upscale(w, h, px)
    if name == "search-and-replace":
        return tint_middle(w, h, px, fields["search_prompt"] + "/" + fields["prompt"])
    if name == "search-and-recolor":
        return tint_middle(w, h, px, fields["select_prompt"] + "/" + fields["prompt"])
    if name == "replace-background-and-relight":
        return replace_background(w, h, px, fields["background_prompt"])
    return w, h, px


# ---------------------------------------------------------------- multipart

def parse_multipart(body, content_type):
    boundary = None
    for part in content_type.split(";")[1:]:
        k, _, v = part.strip().partition("=")
        if k.lower() == "boundary":
            boundary = v.strip('"')
    if not boundary:
        raise ValueError("no boundary")
    delim = b"--" + boundary.encode("latin-1")
    pieces = body.split(delim)
    if len(pieces) < 3 or not pieces[-1].startswith(b"--"):
        raise ValueError("multipart body not closed")
    fields = []
    for piece in pieces[1:-1]:
        if not piece.startswith(b"\r\n") or not piece.endswith(b"\r\n"):
            raise ValueError("bad part framing")
        head, sep, content = piece[2:-2].partition(b"\r\n\r\n")
        if not sep:
            raise ValueError("part without header end")
        headers = {}
        for line in head.decode("utf-8").split("\r\n"):
            k, _, v = line.partition(":")
            headers[k.strip().lower()] = v.strip()
        disp = {}
        for item in headers.get("content-disposition", "").split(";")[1:]:
            k, _, v = item.strip().partition("=")
            disp[k] = v.strip('"')
        fields.append({"name": disp.get("name", ""), "filename": disp.get("filename"),
                       "content_type": headers.get("content-type"), "data": content})
    return fields


# ---------------------------------------------------------------- server

class State:
    def __init__(self, key, burst, poll_steps):
        self.lock = threading.Lock()
        self.key = key
        self.default_burst = burst
        self.default_poll_steps = poll_steps
        self.reset()

    def reset(self):
        self.requests = []
        self.jobs = {}
        self.stamps = []
        self.mode = {}
        self.burst = self.default_burst
        self.poll_steps = self.default_poll_steps

    def take_mode(self):
        with self.lock:
            mode = dict(self.mode)
            if mode.get("once"):
                self.mode = {}
            return mode


def error_body(name, errors):
    return {"id": secrets.token_hex(16), "name": name, "errors": errors}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "LocalImageService/1.0"

    def log_message(self, fmt, *args):  # quiet; the request list is the log
        pass

    def send_json(self, status, obj, raw=None):
        body = raw if raw is not None else json.dumps(obj).encode("utf-8")
        self.send_response(status)
        self.send_header("content-type", "application/json" if raw is None else "text/html")
        self.send_header("content-length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def read_body(self):
        n = int(self.headers.get("content-length") or 0)
        chunks = []
        left = n
        while left > 0:
            c = self.rfile.read(min(left, 1 << 20))
            if not c:
                break
            chunks.append(c)
            left -= len(c)
        return b"".join(chunks), n

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def handle_any(self, method):
        st = self.server.state
        path = self.path.split("?", 1)[0]
        if path.startswith("/_test/"):
            return self.control(method, path)
        body, length = self.read_body()
        record = {"method": method, "path": path,
                  "headers": {k.lower(): v for k, v in self.headers.items()}, "fields": [],
                  "body_size": length}
        with st.lock:
            st.requests.append(record)
        mode = st.take_mode()
        if mode.get("stall_ms"):
            time.sleep(mode["stall_ms"] / 1000.0)
        if mode.get("drop"):
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        try:
            status, obj, raw = self.answer(method, path, body, length, record, mode)
        except Exception as e:  # a fault of this service still answers as the real one would
            status, obj, raw = 500, error_body("internal_error", ["%s: %s" % (type(e).__name__, e)]), None
        self.send_json(status, obj, raw)

    def answer(self, method, path, body, length, record, mode):
        st = self.server.state
        auth = self.headers.get("authorization", "")
        if auth != "Bearer " + st.key:
            return 401, error_body("unauthorized", ["authorization: invalid or missing API key"]), None
        accept = self.headers.get("accept", "")
        if "application/json" not in accept and "*/*" not in accept:
            return 406, error_body("not_acceptable", ["accept: must be application/json"]), None
        now = time.monotonic()
        with st.lock:
            st.stamps = [t for t in st.stamps if now - t < 10.0] + [now]
            burst = len(st.stamps) > st.burst
        if burst:
            return 429, error_body("rate_limit_exceeded",
                                   ["You have exceeded the rate limit of %d requests within a 10 second period"
                                    % st.burst]), None
        if length > MAX_BODY:
            return 413, error_body("payload_too_large", ["body: payloads cannot be larger than 10MiB in size"]), None
        if mode.get("fail_status"):
            return int(mode["fail_status"]), error_body("internal_error", ["An unexpected server error occurred"]), None
        if mode.get("garbage"):
            return 200, None, b"<html><body>502 Bad Gateway</body></html>"
        if mode.get("bad_base64"):
            return 200, {"image": "***not base64***", "finish_reason": "SUCCESS", "seed": 1}, None
        if mode.get("not_png"):
            return 200, {"image": base64.b64encode(b"GIF89a not a picture").decode(),
                         "finish_reason": "SUCCESS", "seed": 1}, None
        if "canned" in mode:
            return 200, None, mode["canned"].encode("utf-8")

        if method == "GET" and path.startswith("/v2beta/results/"):
            return self.fetch(path[len("/v2beta/results/"):])
        route = path.lstrip("/")
        if method != "POST" or route not in ROUTES:
            return 404, error_body("not_found", ["%s %s: no such route" % (method, path)]), None
        image_field, required, numeric, (min_side, max_pixels), deferred = ROUTES[route]

        try:
            parts = parse_multipart(body, self.headers.get("content-type", ""))
        except (ValueError, UnicodeDecodeError) as e:
            return 400, error_body("bad_request", ["body: %s" % e]), None
        fields = {}
        picture = None
        for p in parts:
            entry = {"name": p["name"]}
            if p["filename"] is not None:
                entry.update(filename=p["filename"], content_type=p["content_type"], size=len(p["data"]),
                             sha256=hashlib.sha256(p["data"]).hexdigest())
                if p["name"] == image_field:
                    picture = p["data"]
            else:
                entry["value"] = p["data"].decode("utf-8", "replace")
                fields[p["name"]] = entry["value"]
            record["fields"].append(entry)

        errors = []
        if picture is None:
            errors.append("%s: required" % image_field)
        for f in required:
            if not fields.get(f, "").strip():
                errors.append("%s: cannot be empty" % f)
        if fields.get("output_format", "png") not in ("png", "jpeg", "webp"):
            errors.append("output_format: must be one of png, jpeg, webp")
        for f in numeric:
            v = fields.get(f, "0")
            if not v.isdigit() or int(v) > 2000:
                errors.append("%s: must be a whole number from 0 to 2000" % f)
        if numeric and not errors and all(int(fields.get(f, "0")) == 0 for f in numeric):
            errors.append("left, right, up, down: at least one must be greater than 0")
        if errors:
            return 400, error_body("bad_request", errors), None
        try:
            w, h, _, _, _, _ = png_header(picture)
        except (ValueError, struct.error) as e:
            return 400, error_body("bad_request", ["%s: %s" % (image_field, e)]), None
        if w < min_side or h < min_side or w * h > max_pixels:
            return 400, error_body("invalid_image_dimensions",
                                   ["%s: %dx%d is outside the limits (sides from %d, at most %d pixels)"
                                    % (image_field, w, h, min_side, max_pixels)]), None
        try:
            w, h, px = png_read(picture)
        except (ValueError, zlib.error, KeyError, IndexError) as e:
            return 400, error_body("bad_request", ["%s: %s" % (image_field, e)]), None
        rw, rh, out = make_result(route, fields, w, h, px)
        png = base64.b64encode(png_write(rw, rh, out)).decode("ascii")
        prompts = " ".join(v for k, v in fields.items() if "prompt" in k)
        reason = "CONTENT_FILTERED" if "forbidden" in prompts else "SUCCESS"
        finished = {"finish_reason": reason, "seed": 1234567}
        if deferred:
            job = secrets.token_hex(32)
            with st.lock:
                st.jobs[job] = {"left": st.poll_steps, "answer": dict(finished, result=png)}
            return 200, {"id": job}, None
        return 200, dict(finished, image=png), None

    def fetch(self, job):
        st = self.server.state
        with st.lock:
            entry = st.jobs.get(job)
            if entry is None:
                return 404, error_body("not_found", ["id: no generation with this id"]), None
            if entry["left"] > 0:
                entry["left"] -= 1
                return 202, {"id": job, "status": "in-progress"}, None
            del st.jobs[job]
        return 200, entry["answer"], None

    def control(self, method, path):
        st = self.server.state
        body, _ = self.read_body()
        with st.lock:
            if path == "/_test/requests":
                return self.send_json(200, st.requests)
            if path == "/_test/reset" and method == "POST":
                st.reset()
                return self.send_json(200, {})
            if path == "/_test/mode" and method == "POST":
                mode = json.loads(body or b"{}")
                if "burst" in mode:
                    st.burst = int(mode.pop("burst"))
                if "poll_steps" in mode:
                    st.poll_steps = int(mode.pop("poll_steps"))
                st.mode = mode
                return self.send_json(200, {})
        self.send_json(404, error_body("not_found", [path]))


def main():
    ap = argparse.ArgumentParser(description="Local generative image service for tests and demos")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--key", default="sk-local-0123456789abcdefghijklmnop")
    ap.add_argument("--burst", type=int, default=150, help="requests allowed within 10 seconds")
    ap.add_argument("--poll-steps", type=int, default=1, help="in-progress answers before a job is done")
    args = ap.parse_args()
    server = ThreadingHTTPServer((args.host, args.port), Handler)
    server.daemon_threads = True
    server.state = State(args.key, args.burst, args.poll_steps)
    print("listening on %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
