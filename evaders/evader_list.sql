-- The chain's evader list: one row per sighting a booth recorded, for every booth of the chain.
-- Run once on head office's database with psql (as its owner):
--   psql -h SERVER -U OWNER -d parking -f evader_list.sql
-- then make one login per booth (or per car park) in the booths' group role:
--   CREATE ROLE booth_x LOGIN PASSWORD '...' IN ROLE exitwatch_booth;
-- Running it again changes nothing that is there.

CREATE TABLE IF NOT EXISTS evader_sighting (
    car_park    text        NOT NULL,                      -- site.ini's car_park
    booth       text        NOT NULL DEFAULT session_user, -- the booth's login
    kind        text        NOT NULL CHECK (kind IN ('fee_due', 'no_entry', 'mobile_payment')),
    plate       text        NOT NULL,                      -- as read off the page; '' when none
    seen_at     timestamp(0) NOT NULL,                     -- the car park's local time
    amount      text        NOT NULL DEFAULT '',           -- e.g. '应收:5元'
    exit_name   text        NOT NULL DEFAULT '',           -- e.g. '南门出口'
    received_at timestamptz NOT NULL DEFAULT now(),
    -- A line delivered twice (a booth killed between the insert and its outbox update) is one
    -- row: the booths insert with ON CONFLICT DO NOTHING on this key.
    CONSTRAINT evader_sighting_once UNIQUE (car_park, booth, kind, plate, seen_at)
);

-- The booth's question "was this plate fee-due elsewhere before?" reads the latest rows of one
-- plate: an index on the plate and the time keeps it as quick at 10 million rows as at 1000, and
-- carrying the car park and the booth lets it answer from the index alone, without the table.
-- It stays that quick while this index is in the server's memory: about 70 bytes per fee-due
-- row (545 MB at 10 million rows). Give shared_buffers (or the system's file cache) at least
-- that much; a plate whose index page is not in memory costs one page read more.
CREATE INDEX IF NOT EXISTS evader_sighting_plate ON evader_sighting (plate, seen_at DESC)
    INCLUDE (car_park, booth) WHERE kind = 'fee_due';
-- Head office's views by car park and day.
CREATE INDEX IF NOT EXISTS evader_sighting_car_park_day ON evader_sighting (car_park, seen_at);

-- Plates seen at two or more car parks, with where and when they were first and last seen.
CREATE OR REPLACE VIEW evader_plates_at_several_car_parks AS
SELECT plate,
       count(DISTINCT car_park) AS car_parks,
       count(*)                 AS sightings,
       min(seen_at)             AS first_seen,
       max(seen_at)             AS last_seen,
       string_agg(DISTINCT car_park, ', ') AS where_seen
FROM evader_sighting
WHERE kind = 'fee_due' AND plate <> ''
GROUP BY plate
HAVING count(DISTINCT car_park) >= 2;

-- Fee-due sightings per car park and day.
CREATE OR REPLACE VIEW evader_fee_due_per_car_park_day AS
SELECT car_park, seen_at::date AS day, count(*) AS sightings, count(DISTINCT plate) AS plates
FROM evader_sighting
WHERE kind = 'fee_due'
GROUP BY car_park, seen_at::date;

-- The booths' group role: it may add rows and read them, nothing more (no UPDATE, DELETE or
-- DDL), so a booth's stolen password cannot rewrite the chain's history.
DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'exitwatch_booth') THEN
        CREATE ROLE exitwatch_booth NOLOGIN;
    END IF;
END
$$;
REVOKE ALL ON evader_sighting, evader_plates_at_several_car_parks, evader_fee_due_per_car_park_day
    FROM exitwatch_booth;
GRANT INSERT, SELECT ON evader_sighting TO exitwatch_booth;
GRANT SELECT ON evader_plates_at_several_car_parks, evader_fee_due_per_car_park_day TO exitwatch_booth;
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
