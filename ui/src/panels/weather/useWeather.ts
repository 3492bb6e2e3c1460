// The forecast of the stored city: asked when the city or language changes
// and on demand; an answer that arrives after a newer request is dropped.
import { useCallback, useEffect, useRef, useState } from "react";
import { api, errorText, type WeatherReport } from "../../ipc";

export interface WeatherState {
  report: WeatherReport | null;
  error: string;
  loading: boolean;
  reload(): void;
  /** Forgets the shown report (the city is being changed). */
  drop(): void;
}

export function useWeather(city: string, lang: string): WeatherState {
  const [report, setReport] = useState<WeatherReport | null>(null);
  const [error, setError] = useState("");
  const [loading, setLoading] = useState(false);
  const latest = useRef(0);

  const reload = useCallback(() => {
    const ticket = ++latest.current;
    if (!city) {
      setLoading(false);
      return;
    }
    setLoading(true);
    setError("");
    api.weather(city, lang).then(
      (r) => {
        if (ticket !== latest.current) return;
        setReport(r);
        setLoading(false);
      },
      (e) => {
        if (ticket !== latest.current) return;
        setError(errorText(e));
        setLoading(false);
      },
    );
  }, [city, lang]);

  useEffect(() => {
    reload();
    // A late answer for an old city or a closed panel is not shown.
    return () => {
      // eslint-disable-next-line react-hooks/exhaustive-deps -- a request counter, not a DOM node: bump its newest value
      latest.current++;
    };
  }, [reload]);

  const drop = useCallback(() => {
    latest.current++;
    setReport(null);
    setLoading(false);
  }, []);

  return { report, error, loading, reload, drop };
}
