// The page is rendered in the client only; the shell serves index.html for every route.
export const ssr = false;
export const prerender = false;
