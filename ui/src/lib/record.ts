// A record of options held as one piece of state: the action that sets one of
// its plain fields, for reducers whose other actions carry real rules.

/** Sets `field` to `value`; typed so that the value fits the field. */
export type FieldSet<T> = { [K in keyof T]: { type: "set"; field: K; value: T[K] } }[keyof T];

/** The record with one field changed; the same record when the value is already there, so nothing draws again. */
export function withField<T extends object>(record: T, a: { field: keyof T; value: T[keyof T] }): T {
  return Object.is(record[a.field], a.value) ? record : { ...record, [a.field]: a.value };
}

/** For a reducer's dispatch: the function a control calls with the new value of one field. */
export function fieldSetter<T>(dispatch: (a: FieldSet<T>) => void) {
  return <K extends keyof T>(field: K) =>
    (value: T[K]) =>
      dispatch({ type: "set", field, value } as FieldSet<T>);
}
