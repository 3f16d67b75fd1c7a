"""The exit lanes: what a lane holds, the texts the exit page shows for it, a control request's checks."""

import datetime
import json
import math
import re

from .basics import (LANE_ORDER, LANE_STATES, LANES, MAX_FIELD_TEXT, OVERRIDABLE_FIELDS,
                     READ_IDENTIFIERS, TIME_FORMAT, ControlError, now_text)

LOOKALIKES = {"0": "D", "D": "0", "8": "B", "B": "8", "1": "7", "7": "1", "5": "S", "S": "5",
              "2": "Z", "Z": "2", "6": "G", "G": "6", "Q": "0", "A": "4", "4": "A"}
UNREAD_PLATE_GUESSES = ("粤B3K218", "粤BD1860", "粤B7Q0F5", "粤B52W19")


def approximate_plates(plate):
    """Four plates the recogniser might have meant, for the "可选近似车牌" list."""
    if not plate or plate == "无牌车":
        return list(UNREAD_PLATE_GUESSES)
    found = []
    for i in range(len(plate) - 1, 0, -1):
        swap = LOOKALIKES.get(plate[i].upper())
        if swap:
            candidate = plate[:i] + swap + plate[i + 1:]
            if candidate not in found and candidate != plate:
                found.append(candidate)
        if len(found) == 4:
            return found
    for province in ("湘", "桂", "闽", "赣"):
        if len(found) == 4:
            break
        candidate = province + plate[1:]
        if candidate != plate and candidate not in found:
            found.append(candidate)
    return found[:4]


def empty_lane():
    return {"state": "empty", "plate": "", "amount": "", "limit": "", "exit_time": "",
            "entry_time": "", "fields": {}}


def lane_texts(lane_key, lane):
    """Every text the exit page shows for one lane, keyed as its data-f attributes name them."""
    state = lane["state"]
    t = {}
    if state == "empty":
        t.update(plate="", exit_time="", limit="", approx_heading="", entry="", amount="",
                 entry_channel="", vehicle_type="", hint="通道空闲，等待车辆", state_label="空闲")
        approx = [""] * 4
    else:
        has_heading = state in ("noentry", "noplate")
        t.update(plate=lane["plate"], exit_time=lane["exit_time"], limit=lane["limit"],
                 approx_heading="可选近似车牌" if has_heading else "",
                 entry="入场:" + lane["entry_time"],
                 amount="应收:" + lane["amount"] + "元",
                 entry_channel="入场通道:" + ("北门入口" if lane["entry_time"] else "无记录"),
                 vehicle_type="车辆类型:" + ("未知" if state == "noplate" else "临时车"))
        t["hint"], t["state_label"] = {
            "feedue": ("请收取停车费后放行", "待缴费"),
            "mobile": ("车主已移动支付，请核对后放行", "已支付"),
            "noentry": ("无入场记录，请核对近似车牌后处理", "无入场记录"),
            "noplate": ("车牌无法识别，请人工确认", "无牌车"),
        }[state]
        approx = approximate_plates(lane["plate"]) if has_heading else [""] * 4
        approx += [""] * (4 - len(approx))
    for i, plate in enumerate(approx):
        t["approx.%d" % i] = plate
    t.update(lane["fields"])
    return {lane_key + "." + k: v for k, v in t.items()}


def lane_payments(lane):
    """Rows of the lane's payment table: (time, detail)."""
    if lane["state"] != "mobile":
        return []
    return [(lane["exit_time"], lane["plate"] + "移动支付:" + lane["amount"] + "元")]


def number_text(value, what):
    if isinstance(value, bool):
        raise ControlError("%s must be a number, not %s" % (what, json.dumps(value)))
    if isinstance(value, int):
        if value < 0:
            raise ControlError("%s must not be negative" % what)
        return str(value)
    if isinstance(value, float):
        if value < 0 or not math.isfinite(value):
            raise ControlError("%s must be a non-negative number" % what)
        return ("%.2f" % value).rstrip("0").rstrip(".")
    if isinstance(value, str) and re.fullmatch(r"\d{1,7}(\.\d{1,2})?", value):
        return value
    raise ControlError("%s must be a non-negative number such as 5 or \"5.5\", got %s"
                       % (what, json.dumps(value, ensure_ascii=False)))


def plain_text(value, what, limit=MAX_FIELD_TEXT, allow_empty=True):
    if not isinstance(value, str):
        raise ControlError("%s must be a text" % what)
    if len(value) > limit:
        raise ControlError("%s is longer than %d characters" % (what, limit))
    if any(ord(c) < 32 or ord(c) == 127 for c in value):
        raise ControlError("%s must not contain control characters" % what)
    if not allow_empty and not value.strip():
        raise ControlError("%s must not be empty" % what)
    return value


def time_text(value, what):
    plain_text(value, what)
    try:
        datetime.datetime.strptime(value, TIME_FORMAT)
    except ValueError:
        raise ControlError("%s must read YYYY-MM-DD HH:MM:SS, got %s"
                           % (what, json.dumps(value, ensure_ascii=False))) from None
    return value


def build_lane(request):
    """The lane a POST /control/lane body asks for; ControlError names what is wrong."""
    if not isinstance(request, dict):
        raise ControlError("the body must be a JSON object")
    known = {"lane", "state", "plate", "amount", "limit", "exit_time", "entry_time", "fields"}
    unknown = sorted(set(request) - known)
    if unknown:
        raise ControlError("unknown key(s): %s; known: %s" % (", ".join(unknown),
                                                             ", ".join(sorted(known))))
    lane_key = request.get("lane")
    if lane_key not in LANES:
        raise ControlError("lane must be \"south\" or \"east\"")
    state = request.get("state")
    if state not in LANE_STATES:
        raise ControlError("state must be one of " + ", ".join(LANE_STATES))
    lane = empty_lane()
    lane["state"] = state
    if state != "empty":
        paying = state in ("feedue", "mobile")
        if state == "noplate":
            if request.get("plate", "无牌车") != "无牌车":
                raise ControlError("a noplate lane shows the plate 无牌车; leave plate out")
            plate = "无牌车"
        else:
            plate = plain_text(request.get("plate", "粤B12345" if paying else "粤B67890"),
                                "plate", limit=16, allow_empty=False)
        lane["plate"] = plate
        lane["amount"] = number_text(request.get("amount", 5 if paying else 0), "amount")
        limit = request.get("limit", 15 if paying else 0)
        lane["limit"] = (plain_text(limit, "limit", limit=16) if isinstance(limit, str)
                         else number_text(limit, "limit"))
        lane["exit_time"] = time_text(request.get("exit_time", now_text()), "exit_time")
        if "entry_time" in request:
            entry = request["entry_time"]
            lane["entry_time"] = "" if entry == "" else time_text(entry, "entry_time")
        elif paying:
            minutes = int(lane["limit"]) if lane["limit"].isdigit() else 15
            exit_at = datetime.datetime.strptime(lane["exit_time"], TIME_FORMAT)
            lane["entry_time"] = (exit_at - datetime.timedelta(minutes=minutes)).strftime(TIME_FORMAT)
    fields = request.get("fields", {})
    if not isinstance(fields, dict):
        raise ControlError("fields must be an object of field name to text")
    for name, text in fields.items():
        if name not in OVERRIDABLE_FIELDS:
            raise ControlError("fields: unknown field %s; known: %s"
                               % (json.dumps(name, ensure_ascii=False), ", ".join(OVERRIDABLE_FIELDS)))
        lane["fields"][name] = plain_text(text, "fields." + name)
    return lane_key, lane


def check_lane_collisions(lane_key, lane, positions):
    """Refuses texts that would hide a later field from the page driver.

    The driver takes the first DIV whose text equals an identifier before it counts positions,
    so a lane DIV reading "45" would be read in place of DIV 45."""
    for key, text in lane_texts(lane_key, lane).items():
        position = positions.get(key)
        shown = text.strip()
        if position is None or not shown.isdigit():
            continue
        for identifier in READ_IDENTIFIERS:
            if identifier > position and shown == str(identifier):
                raise ControlError(
                    "the %s lane's %s would read \"%s\" in DIV %d, and the page driver would "
                    "take that DIV for DIV %d; choose another value"
                    % (lane_key, key.split(".", 1)[1], shown, position, identifier))


def page_data(snapshot):
    """What the exit page's polling script receives: every field text and the payment rows."""
    texts = {}
    for key in LANE_ORDER:
        texts.update(lane_texts(key, snapshot["lanes"][key]))
    texts["status"] = snapshot["status"]
    return {"texts": texts, "greeting": snapshot.get("greeting"),
            "states": {k: snapshot["lanes"][k]["state"] for k in LANE_ORDER},
            "payments": {k: lane_payments(snapshot["lanes"][k]) for k in LANE_ORDER}}
